#include "app/screens/parentviews/consolefakes.h"
#include "app/screens/parentviews/screentesting.h"

#include "App/parentconsoleadapter.h"
#include "ParentViews/devicedetailview.h"
#include "ParentViews/parenthomeview.h"
#include "ParentViews/requestsview.h"

#include "UI/bigbutton.h"
#include "app/agent/parent/parentharness.h"
#include "support/eventloop.h"
#include "support/scopedguards.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace ScreenTesting;

namespace {

const QString submitPath = u"api/v1/commands/submit"_qs;
const QString devicesPath = u"api/v1/devices"_qs;
const QString requestsPath = u"api/v1/family/extra-time"_qs;
const QString respondPath = u"api/v1/family/extra-time/respond"_qs;

// Return pressed and let go where the keyboard is, at `at` milliseconds of
// the key events' clock.
void pressReturn(ulong at)
{
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        QKeyEvent key(type, Qt::Key_Return, Qt::NoModifier, u"\r"_qs);
        key.setTimestamp(at);
        QApplication::sendEvent(focused, &key);
    }
}

QJsonObject devicesReply(const char *lockState)
{
    const QByteArray json = QStringLiteral(R"({"devices":[{"device_id":"dev_a","device_name":"Bo",)"
                                           R"("platform":"Windows","liveOnline":true,"lockState":"%1"}]})")
                                .arg(QLatin1StringView(lockState))
                                .toUtf8();
    return jsonObject(json.constData());
}

void activate(QWidget &window)
{
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, waitMs));
}

// Where the keyboard may be once `pressed` did its work: on it, on the
// button that took its place, or on no command at all.
void expectKeyboardOnNoOtherCommand(QAbstractButton *pressed, const QString &replacement, const char *what)
{
    auto *focused = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
    if (focused && focused != pressed) {
        EXPECT_EQ(focused->text(), replacement) << what << ": the keyboard is on " << focused->text().toStdString();
    }
}

} // namespace

// Return pressed twice on a quick command (a double press, a bouncing key)
// sends the command once, also when the first press hid its button and the
// second finds the keyboard elsewhere: on the button that took its place or
// on the card, never on a grant that follows in the Tab order.
TEST(ConsoleKeyboard, ADoubleReturnOnAQuickCommandSendsItOnce)
{
    ScopedLangEnvironment language{u"en"_qs};
    struct Case
    {
        const char *before;
        const char *button;
        const char *after;
        const char *type;
        const char *replacement;
    };
    const Case cases[] = {
        {"UNLOCKED", "Turn on limits", "LOCKED", "RESTORE_RESTRICTIONS", "Turn off limits"},
        {"UNLOCKED", "Lock now", "LOCKED", "LOCK_APP", ""},
        {"TEMP_ALLOWED", "Lock now", "LOCKED", "LOCK_APP", ""},
        {"LOCKED", "Turn off limits", "UNLOCKED", "UNLOCK_ALL", "Turn on limits"},
        {"LOCKED", "+15 min", "TEMP_ALLOWED", "GRANT_EXTRA_TIME", ""},
        {"LOCKED", "+30 min", "TEMP_ALLOWED", "GRANT_EXTRA_TIME", ""},
        {"LOCKED", "+60 min", "TEMP_ALLOWED", "GRANT_EXTRA_TIME", ""},
        {"TEMP_ALLOWED", "\u221215 min", "LOCKED", "REDUCE_EXTRA_TIME", ""},
        {"TEMP_ALLOWED", "\u221230 min", "TEMP_ALLOWED", "REDUCE_EXTRA_TIME", ""},
        {"TEMP_ALLOWED", "\u221260 min", "LOCKED", "REDUCE_EXTRA_TIME", ""},
    };
    ulong clock = 10'000;
    for (const Case &c : cases) {
        const std::string what = std::string(c.before) + " / " + c.button;
        ParentHarness harness;
        harness.service.reply("GET", devicesPath, 200, devicesReply(c.before));
        ParentController &controller = harness.makeSignedIn();
        harness.service.reply("POST", submitPath, 200, jsonObject(R"({"state":"DELIVERED"})"));
        ParentConsoleAdapter console(controller);
        FakeApp app;
        ParentHomeView home(console, app);
        showOffscreen(home, {1100, 750});
        activate(home);
        harness.waitUntil([&] { return qobject_cast<DeviceDetailView *>(home.detail()) != nullptr; }, "device shown");

        const QPointer<BigButton> button = findShownWithText<BigButton>(home.detail(), QString::fromUtf8(c.button));
        ASSERT_FALSE(button.isNull()) << what;
        button->setFocus(Qt::TabFocusReason);
        // The service reports the state the command brought once it is sent.
        harness.service.reply("GET", devicesPath, 200, devicesReply(c.after));
        const int reloads = harness.service.count("GET", devicesPath);
        pressReturn(clock);
        harness.waitForCount("POST", submitPath, 1);
        harness.waitForCount("GET", devicesPath, reloads + 1);
        harness.settle();
        expectKeyboardOnNoOtherCommand(button, QString::fromUtf8(c.replacement), what.c_str());
        pressReturn(clock + 60);
        harness.settle();

        const QList<RecordedRequest> sent = harness.service.requests(submitPath);
        ASSERT_EQ(sent.size(), 1) << what;
        EXPECT_EQ(sent.first().json().value(u"type"_qs).toString(), QString::fromUtf8(c.type)) << what;
        clock += 10'000;
    }
}

// Return pressed twice on an answer answers that request once; the keyboard
// then stands on the next request's card as a whole, where a later Return
// answers nothing: the next child's request is never approved by the
// keyboard left over from the last one.
TEST(ConsoleKeyboard, ADoubleReturnOnARequestAnswersItOnceAndTheNextCardWaits)
{
    ScopedLangEnvironment language{u"en"_qs};
    const char *buttons[] = {"Approve 15 min", "Give 30 min", "Give 60 min", "Decline"};
    ulong clock = 10'000;
    for (const char *label : buttons) {
        ParentHarness harness;
        harness.service.reply("GET", requestsPath, 200, jsonObject(R"({"requests":[
            {"requestId":"r1","deviceId":"dev_a","deviceName":"Bo","requestedMinutes":15},
            {"requestId":"r2","deviceId":"dev_b","deviceName":"Ann","requestedMinutes":15}]})"));
        harness.service.reply("POST", respondPath, 200);
        ParentController &controller = harness.makeSignedIn();
        ParentConsoleAdapter console(controller);
        FakeApp app;
        ParentHomeView home(console, app);
        showOffscreen(home, {1100, 750});
        activate(home);
        home.model().select(ParentSection::requests());
        harness.waitUntil([&] { return home.findChildren<RequestCard *>().size() == 2; }, "requests shown");

        const QList<RequestCard *> cards = home.findChildren<RequestCard *>();
        const QPointer<BigButton> button = findShownWithText<BigButton>(cards[0], QString::fromUtf8(label));
        ASSERT_FALSE(button.isNull()) << label;
        button->setFocus(Qt::TabFocusReason);
        harness.service.reply("GET", requestsPath, 200, jsonObject(R"({"requests":[
            {"requestId":"r2","deviceId":"dev_b","deviceName":"Ann","requestedMinutes":15}]})"));
        const int reloads = harness.service.count("GET", requestsPath);
        pressReturn(clock);
        harness.waitForCount("POST", respondPath, 1);
        harness.waitForCount("GET", requestsPath, reloads + 1);
        harness.settle();
        drainEvents();
        ASSERT_EQ(home.findChildren<RequestCard *>(), QList<RequestCard *>{cards[1]}) << label;
        // On Ann's card as a whole, not on one of its answers.
        QWidget *focused = QApplication::focusWidget();
        EXPECT_TRUE(focused && cards[1]->isAncestorOf(focused)) << label;
        EXPECT_EQ(qobject_cast<QAbstractButton *>(focused), nullptr) << label;
        pressReturn(clock + 60);
        harness.settle();
        // A deliberate Return a while later still answers nothing.
        pressReturn(clock + 3000);
        harness.settle();

        const QList<RecordedRequest> answers = harness.service.requests(respondPath);
        ASSERT_EQ(answers.size(), 1) << label;
        EXPECT_EQ(answers.first().json().value(u"requestId"_qs).toString(), u"r1"_qs) << label;
        clock += 10'000;
    }
}
