#pragma once

#include "childplatformfakes.h"

#include "Child/childcontroller.h"
#include "Ports/childshellhooks.h"
#include "Ports/mirukreminders.h"

#include "support/fakefamilyservice.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// What the child agent asked of the shell.
class RecordingShell final : public ChildShellHooks
{
public:
    void showToast(const QString &title, const QString &body) override { toasts.append(title + u'|' + body); }

    // Status refreshes the agent announced.
    int refreshes = 0;
    QStringList toasts;
};

// What the child agent asked of the mascot reminders.
class RecordingMiruk final : public MirukReminders
{
public:
    void evaluate(const ChildState &, bool active, bool screenAvailable, std::function<void()>) override
    {
        ++evaluations;
        lastActive = active;
        lastScreenAvailable = screenAvailable;
    }
    void updateSettings(const QJsonObject &policy) override { policies.append(policy); }
    void stop() override { ++stops; }

    int evaluations = 0;
    bool lastActive = false;
    bool lastScreenAvailable = false;
    QList<QJsonObject> policies;
    int stops = 0;
};

// A child agent with the Platform fakes, virtual time and the fake family
// service on loopback, which answers every child endpoint with an empty
// accepted reply until a test scripts otherwise.
class ChildHarness : public ChildPlatformFakes
{
public:
    static constexpr int waitMs = 20'000;

    ChildHarness();
    ~ChildHarness();

    // A paired identity in the stores, as a confirmed pairing leaves it.
    void storePairing(const QString &familyId = QStringLiteral("fam_1"),
                      const QString &secret = QStringLiteral("secret_1"));
    // Creates the controller (the keychain is read first, as at start-up).
    ChildController &make();
    // make(), then loadIdentityForParent(): a paired computer is active but
    // not enforcing, with no loop running.
    ChildController &makeLoaded();
    // make() and loadStoredIdentity(), then enterActive(); returns once the
    // start-up sequence (sync, heartbeat and the device reports) was sent.
    ChildController &makeActive();

    // Waits until `count` requests for `path` were received and returns them.
    QList<RecordedRequest> waitForRequests(const QString &path, qsizetype count);
    // Waits for a request for `path`, from the `from`th on, whose JSON body
    // matches, and returns that body.
    QJsonObject waitForBody(const QString &path, qsizetype from,
                            const std::function<bool(const QJsonObject &)> &matches);
    QList<RecordedRequest> requests(const QString &path) const { return service.requests(path); }
    // Runs a coroutine of the controller to its end.
    template <typename T>
    T run(QCoro::Task<T> &&task)
    {
        return QCoro::waitFor(std::move(task));
    }
    // Waits until the agent is idle: no event waits and no task it started in
    // the background is still running (so no request of one is in flight).
    void settle();

    // The lines the diagnostic log holds for an event word.
    static QStringList logLines(const QString &event);

    RecordingShell shell;
    RecordingMiruk miruk;
    FakeFamilyService service;
    std::unique_ptr<ChildController> controller;
};

// A running app that the built-in list limits.
Platform::RunningApp limitedApp(qint64 pid = 4242);
// The identifiers of notifications, in order.
QStringList identifiers(const QList<Platform::FakeNotifier::Posted> &posted);
// A JSON object from compact JSON text.
QJsonObject object(const char *json);
// A parent-PIN verifier that accepts `pin`.
QString verifierFor(const QString &pin, const QString &salt = QStringLiteral("salt"));
