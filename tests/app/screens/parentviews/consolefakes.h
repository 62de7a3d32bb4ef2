/*
 * Stands in for the console and the application model in memory, so screen tests need no server
 * and no real child agent. A test fills the public fields, drives a model, then reads back what
 * was recorded. Operations that can fail throw an APIError copied from an optional field or a
 * queue, and the awaiting caller receives it. Several operations also pass through a Hold, which
 * parks them halfway until the test calls release(). Tests usually write the fields directly,
 * which emits no signal; setters such as setDevices() store first and then emit.
 */
#pragma once

#include "Ports/consoleapp.h"
#include "Ports/parentconsole.h"

#include "app/screens/childviews/fakepickeragent.h"

#include "server/apierror.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <coroutine>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

// A completion the fakes hold until the test releases it; released
// operations resume at once, inside release().
class Hold
{
public:
    // Set it before the operation starts, because it is read when the operation reaches pass().
    // Setting it back to false by hand lets new operations through but leaves parked ones waiting;
    // release() is what resumes them.
    bool held = false;

    void release()
    {
        // The flag drops before anything resumes, so a resumed coroutine that reaches pass() again
        // runs straight on instead of parking once more.
        held = false;
        // The list is swapped out before the loop because a resumed coroutine may park again and
        // push into m_waiting, which would invalidate the iteration. Waiters resume in the order
        // they parked, and one that parks during the loop waits for the next release().
        for (const std::coroutine_handle<> waiting : std::exchange(m_waiting, {}))
            waiting.resume();
    }

    auto pass()
    {
        struct Awaiter
        {
            Hold &hold;
            // When nothing is held the co_await does not suspend, so the operation has finished by
            // the time the call returns and the test needs no event loop.
            bool await_ready() const { return !hold.held; }
            void await_suspend(std::coroutine_handle<> waiting) { hold.m_waiting.push_back(waiting); }
            void await_resume() const {}
        };
        return Awaiter{*this};
    }

private:
    // Borrowed handles: Hold resumes them but does not destroy them, so the coroutines, and the
    // Hold they refer to, must still be alive at release().
    std::vector<std::coroutine_handle<>> m_waiting;
};

// The console as the screens see it, in memory: every operation is recorded,
// answered from the fields below and can be held.
class FakeConsole final : public ParentConsole
{
    Q_OBJECT
public:
    struct Answer
    {
        ExtraTimeRequest request;
        bool approve;
        std::optional<qint64> minutes;
    };

    bool signedIn() const override { return isSignedIn; }
    QString familyName() const override { return family; }
    QString displayName() const override { return parentName; }
    QList<FamilyDevice> devices() const override { return deviceList; }
    QList<ExtraTimeRequest> requests() const override { return requestList; }
    QList<CommandHistoryItem> history() const override { return historyList; }
    RealtimeClient::Status connection() const override { return link; }
    bool loading() const override { return isLoading; }
    std::optional<QString> banner() const override { return bannerText; }
    void setBanner(const std::optional<QString> &banner) override
    {
        // Stored before the signal, so a slot that calls banner() reads the new text.
        bannerText = banner;
        Q_EMIT bannerChanged();
    }
    Date now() const override { return clock; }
    QString installId() override { return thisComputer; }
    QString deviceName(const QString &deviceId) const override
    {
        for (const FamilyDevice &device : deviceList) {
            if (device.id == deviceId)
                return device.name;
        }
        // An id that is not in deviceList gets this fixed name, not an empty one.
        return QStringLiteral("Device");
    }
    bool rememberSession() const override { return remember; }
    void setRememberSession(bool value) override { remember = value; }
    // The seconds are compared with zero but do not run down, so the window stays open until the
    // test sets selfWindow back to 0.
    bool selfAuthorized() const override { return selfWindow > 0; }
    void authorizeSelf(double seconds) override { selfWindow = seconds; }
    void noteExtraAdded(const QString &deviceId) override { extraAdded.insert(deviceId); }
    bool extraAddedRecently(const QString &deviceId) const override { return extraAdded.contains(deviceId); }

    QCoro::Task<> loginWithEmail(QString email, QString password) override
    {
        logins.append({email, password});
        // Loading is switched on before the hold and off after it, so a test that holds the login
        // can observe the busy state in between.
        setLoading(true);
        co_await hold.pass();
        setLoading(false);
    }
    QCoro::Task<> forgotPassword(QString email) override
    {
        resets.append(email);
        co_return;
    }
    QCoro::Task<> respond(ExtraTimeRequest request, bool approve, std::optional<qint64> minutes) override
    {
        // Recorded before the hold, so the answer can be checked while the operation is still
        // pending.
        answers.append({request, approve, minutes});
        co_await hold.pass();
    }
    QCoro::Task<Registration> registerWithEmail(QString familyName, QString name, QString email,
                                                QString password) override
    {
        registrations.append({familyName, name, email, password});
        setLoading(true);
        co_await hold.pass();
        setLoading(false);
        // The answer is read after the hold, so a test may still change it while the call is
        // parked. Returning a copy keeps the field intact for the next call.
        co_return Registration(registration);
    }
    QCoro::Task<QString> resendVerificationEmail(QString email) override
    {
        resends.append(email);
        co_return QString(resendReply);
    }

    QCoro::Task<> send(QString type, QString deviceId, QJsonObject payload) override
    {
        // Completes without a hold, so the command is in the list as soon as send() returns.
        commands.append({type, deviceId, payload});
        co_return;
    }
    QCoro::Task<> renameDevice(QString deviceId, QString name) override
    {
        calls.append(u"rename:"_qs + deviceId + u':' + name);
        co_return;
    }
    QCoro::Task<> deleteDevice(QString deviceId) override
    {
        calls.append(u"delete:"_qs + deviceId);
        // Empties the whole list, whichever id was given, and does so before the task ends: a
        // caller that awaits the deletion already sees the new list. With the flag off the device
        // stays listed although the call succeeded.
        if (deleteRemoves)
            setDevices({});
        co_return;
    }
    QCoro::Task<bool> pairDevice(QString code, QString name) override
    {
        calls.append(u"pair:"_qs + code + u':' + name);
        co_await hold.pass();
        co_return bool(pairResult);
    }
    QCoro::Task<PolicySave> savePolicy(QString deviceId, DevicePolicy base, QList<ScheduleRule> rules) override
    {
        saves.append({deviceId, base, rules});
        co_await hold.pass();
        co_return PolicySave(saveOutcome);
    }
    QCoro::Task<std::optional<ManagedAppsInfo>> loadApps(QString deviceId) override
    {
        calls.append(u"apps:"_qs + deviceId);
        // Waits on its own hold, so app lists can stay parked while other operations run. An id
        // without an entry in apps yields nullopt, not an error.
        co_await appsHold.pass();
        co_return apps.contains(deviceId) ? std::optional(apps.value(deviceId)) : std::nullopt;
    }
    QCoro::Task<DevicePolicy> loadPolicy(QString deviceId) override
    {
        calls.append(u"policy:"_qs + deviceId);
        // Throwing a copy leaves the field set, so later calls fail too until the test resets it.
        if (failure)
            throw *failure;
        co_return DevicePolicy(policy);
    }
    QCoro::Task<bool> verifyUserPin(QString pin) override
    {
        calls.append(u"verify:"_qs + pin);
        co_await hold.pass();
        if (failure)
            throw *failure;
        // A rejected PIN is a normal false result; failure stands for the call itself going wrong
        // and takes precedence.
        co_return bool(pinAccepted);
    }
    QCoro::Task<bool> fetchUserPinStatus() override
    {
        // Has a hold and a failure of its own, so the status can be delayed or broken
        // independently of verifying, and the call leaves no entry in calls.
        co_await statusHold.pass();
        if (statusFailure)
            throw *statusFailure;
        co_return bool(hasPin);
    }
    QCoro::Task<> saveUserPin(QString currentPin, QString newPin) override
    {
        calls.append(u"save:"_qs + currentPin + u':' + newPin);
        co_await hold.pass();
        if (failure)
            throw *failure;
    }
    QCoro::Task<> resetUserPin(QString password, QString newPin) override
    {
        calls.append(u"reset:"_qs + password + u':' + newPin);
        co_await hold.pass();
        if (failure)
            throw *failure;
    }
    QCoro::Task<QList<SignedInSession>> loadSessions() override
    {
        calls.append(u"sessions"_qs);
        if (failure)
            throw *failure;
        co_return QList<SignedInSession>(sessions);
    }
    QCoro::Task<> revoke(std::optional<QString> sessionId, std::optional<QString> password) override
    {
        // Absent arguments become visible placeholders: revoking without a session id or password
        // records "revoke:others:-".
        calls.append(u"revoke:"_qs + sessionId.value_or(u"others"_qs) + u':' + password.value_or(u"-"_qs));
        co_await hold.pass();
        // Each failing call uses up one queued error. With a single entry the first revoke throws
        // and a second one succeeds, which lets a test play a retry.
        if (!revokeFailures.isEmpty())
            throw revokeFailures.takeFirst();
    }

    void setLoading(bool value)
    {
        isLoading = value;
        Q_EMIT loadingChanged();
    }
    void setDevices(QList<FamilyDevice> devices)
    {
        deviceList = std::move(devices);
        Q_EMIT stateChanged();
    }

    bool isSignedIn = true;
    QString family;
    QString parentName;
    QList<FamilyDevice> deviceList;
    QList<ExtraTimeRequest> requestList;
    QList<CommandHistoryItem> historyList;
    RealtimeClient::Status link = RealtimeClient::Status::disconnected;
    bool isLoading = false;
    std::optional<QString> bannerText;
    Date clock;
    QString thisComputer = QStringLiteral("dev_me");
    bool remember = false;

    double selfWindow = 0;
    // The devices granted extra time lately.
    QSet<QString> extraAdded;

    // Shared by login, registration, answers, pairing, policy saves, PIN checks and changes, and
    // revoking; one release() resumes whichever of them are parked.
    Hold hold;
    Hold appsHold;
    Hold statusHold;
    struct Command
    {
        QString type;
        QString deviceId;
        QJsonObject payload;
    };
    QList<Command> commands;
    struct Save
    {
        QString deviceId;
        DevicePolicy base;
        QList<ScheduleRule> rules;
    };
    QList<Save> saves;
    QStringList calls;
    bool deleteRemoves = false;
    bool pairResult = true;
    PolicySave saveOutcome = PolicySave::saved;
    QHash<QString, ManagedAppsInfo> apps;
    DevicePolicy policy;
    std::optional<APIError> failure;
    bool pinAccepted = true;
    bool hasPin = true;
    std::optional<APIError> statusFailure;
    QList<SignedInSession> sessions;
    QList<APIError> revokeFailures;
    Registration registration;
    QString resendReply;
    QList<QStringList> logins;
    QStringList resets;
    QList<Answer> answers;
    QList<QStringList> registrations;
    QStringList resends;
};

// The application model as the screens see it: records what it is asked.
class FakeApp final : public ConsoleApp
{
    Q_OBJECT
public:
    AppRoute::Input routeInput() const override { return input; }
    bool welcomeRequested() const override { return input.welcomeRequested; }
    bool isManagedDevice() const override { return managed; }
    void setSettingsRequested(bool requested) override
    {
        calls.append(requested ? u"settings:on"_qs : u"settings:off"_qs);
    }
    void reconcile() override
    {
        calls.append(QStringLiteral("reconcile"));
        // Runs after the call is recorded, so the callback can change the fake's state the way a
        // real reconcile might and still find its own entry in calls.
        if (onReconcile)
            onReconcile();
    }
    void changeModeAuthorized() override { calls.append(QStringLiteral("changeMode")); }
    void logout() override { calls.append(QStringLiteral("logout")); }
    QString language() const override { return languageChoice; }
    void setLanguage(const QString &choice) override
    {
        languageChoice = choice;
        calls.append(QStringLiteral("language:") + choice);
    }
    bool childHasCredentials() const override { return credentials; }
    // Without credentials the answer is nullopt even when localLock is set.
    std::optional<QString> localLockState(Date) const override { return credentials ? localLock : std::nullopt; }
    void unpairLocally() override { calls.append(QStringLiteral("unpairLocally")); }
    std::optional<QString> managedFamilyName() const override { return familyName; }
    QCoro::Task<> leaveFamilyAuthorized(QString pin) override
    {
        calls.append(QStringLiteral("leave:") + pin);
        // The attempt is recorded even when it fails. The same field also makes addThisDevice()
        // fail.
        if (lendError)
            throw *lendError;
        co_return;
    }
    std::unique_ptr<PickerAgent> localPickerAgent() override
    {
        calls.append(QStringLiteral("picker"));
        return std::make_unique<FakePickerAgent>();
    }
    QCoro::Task<> addThisDevice() override
    {
        calls.append(QStringLiteral("addThisDevice"));
        if (lendError)
            throw *lendError;
        co_return;
    }

    AppRoute::Input input;
    bool managed = false;
    QString languageChoice = QStringLiteral("system");
    std::optional<APIError> lendError;
    std::function<void()> onReconcile;
    bool credentials = false;
    std::optional<QString> localLock;
    std::optional<QString> familyName;
    QStringList calls;
};

inline FamilyDevice sampleDevice(const QString &id, const QString &name, bool online = true,
                                 std::optional<QString> lockState = std::nullopt)
{
    FamilyDevice device;
    device.id = id;
    device.name = name;
    device.platform = QStringLiteral("Windows");
    device.liveOnline = online;
    device.lockState = std::move(lockState);
    return device;
}
