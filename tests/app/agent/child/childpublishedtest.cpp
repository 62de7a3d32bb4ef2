/*
 * Records the change signals of the agent's published value and of its child side in one list,
 * while the agent is taken from loading through pairing and activation to unpairing. The list is
 * then read as a series of groups, each made of a field's own signal and the changed() that
 * follows it, with the child side's relay in front where there is one. The recorder must be
 * connected before the first step, or early signals would be missing.
 */
#include "childharness.h"

#include <QList>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The announcements of the child agent's published value (its fields' own
// signals and changed()) and of its child side, in the order they came.
class Announcements : public QObject
{
    Q_OBJECT

public:
    explicit Announcements(const ChildController &child)
    {
        const QMetaObject &published = ChildPublished::staticMetaObject;
        // The loop below finds only the signals that properties name as their notifier, so these
        // two are added by hand. Starting at propertyOffset() leaves out what QObject itself
        // declares.
        QList<int> announcing{published.indexOfSignal("changed()"), published.indexOfSignal("keychainNoteChanged()")};
        for (int i = published.propertyOffset(); i < published.propertyCount(); ++i)
            announcing.append(published.property(i).notifySignalIndex());
        for (const int signal : announcing)
            QMetaObject::connect(&child.published(), signal, this, staticMetaObject.indexOfSlot("heard()"));
        // These get a prefix because the child side's signals have the same names as the published
        // ones, and the order between the two is what the test checks.
        connect(&child, &ChildSide::phaseChanged, this, [this] { names.append(QStringLiteral("side.phaseChanged")); });
        connect(&child, &ChildSide::selfEnrolledChanged, this,
                [this] { names.append(QStringLiteral("side.selfEnrolledChanged")); });
    }

    QStringList names;

private Q_SLOTS:
    // One slot serves every published signal, so the name has to come from the sender. Both
    // sender() and senderSignalIndex() work only inside a slot called through a connection.
    void heard() { names.append(QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name())); }
};

} // namespace

// The child side's own signals relay the phase and the self-enrolment as they
// change, before changed(), as the application model and the screens expect.
TEST(ChildPublished, EveryChangeIsAnnouncedByItsOwnSignalThenByChanged)
{
    ChildHarness h;
    h.service.reply("POST", QStringLiteral("api/v1/devices/pair/request"), 200,
                    {{"pairingCode", "123456"}, {"sharedSecret", "pending_1"}});
    h.service.reply("GET", QStringLiteral("api/v1/devices/pair/status"), 200, {{"status", "PENDING"}});
    ChildController &child = h.make();
    const ChildPublished &shown = child.published();
    Announcements announced(child);

    // The steps from here to unpairing are chosen so that every field listed at the end changes at
    // least once.
    child.loadStoredIdentity();
    child.beginPairing();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.pairingCode().isEmpty(); }, ChildHarness::waitMs));
    child.adoptSelfEnrollment(shown.deviceId(), QStringLiteral("fam_1"), QStringLiteral("secret_1"),
                              QStringLiteral("Bin"));
    child.enterActive();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shown.connection() == RealtimeClient::Status::connected; }, ChildHarness::waitMs));
    child.setUIVisible(true);
    h.time.advance(2);
    child.unpairLocally();
    h.settle();

    // The child side relays before the listeners that came after it.
    const QStringList &names = announced.names;
    // The index also moves inside the body, by one whole group a round. The names
    // side.phaseChanged, phaseChanged, changed form one group of three; pairingCodeChanged,
    // changed form one of two.
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names.mid(0, i + 1).join(u' ').toStdString());
        const bool relayed = names[i].startsWith(u"side.");
        if (relayed) {
            ASSERT_LT(++i, names.size());
        }
        // A bare changed fails here, since its lower-case c does not match the suffix.
        ASSERT_TRUE(names[i].endsWith(u"Changed") && !names[i].startsWith(u"side.")) << "announced on its own";
        // Works both ways: the phase and the self-enrolment must be relayed, and no other field
        // may be.
        EXPECT_EQ(relayed, names[i] == u"phaseChanged" || names[i] == u"selfEnrolledChanged");
        if (relayed) {
            EXPECT_EQ(names[i - 1], QStringLiteral("side.") + names[i]);
        }
        ASSERT_LT(++i, names.size());
        EXPECT_EQ(names[i], u"changed");
    }
    // The loop above would pass on an empty list, so this makes sure that the expected changes
    // really happened.
    for (const char *field : {"phaseChanged", "enforcingChanged", "selfEnrolledChanged", "pairingCodeChanged",
                              "childNameChanged", "connectionStatusChanged", "lastSyncAtChanged", "nowChanged"})
        EXPECT_TRUE(names.contains(QString::fromLatin1(field))) << field;
}

#include "childpublishedtest.moc"
