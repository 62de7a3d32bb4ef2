/*
 * Stands in for the parent console and the application model, so that screens can be tested in
 * memory. Setters and operations note what they were asked in public lists, and getters answer
 * from public fields that a test fills in directly. Operations that wait on the shared Hold stay
 * suspended while it is held, which lets a test look at a screen halfway through a request and
 * then release it. Assigning a field emits nothing; setBanner(), setLoading() and setDevices()
 * also send the signal.
 */
#pragma once

#include "ParentViews/consoleapp.h"
#include "ParentViews/parentconsole.h"

#include "server/apierror.h"

#include <QList>
#include <QStringList>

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
    bool held = false;

    void release()
    {
        // Cleared before anything resumes, so a resumed operation that reaches pass() again goes
        // straight through.
        held = false;
        // The list is swapped for an empty one first. A resumed coroutine may set held and wait
        // again, and that must add to the new list, not to the one being walked.
        for (const std::coroutine_handle<> waiting : std::exchange(m_waiting, {}))
            waiting.resume();
    }

    // Awaiting the result suspends only if held is set at that moment; otherwise the coroutine
    // carries on without a pause. The awaiter keeps a reference to this Hold, so the Hold must not
    // be moved or destroyed while an operation waits.
    auto pass()
    {
        struct Awaiter
        {
            Hold &hold;
            bool await_ready() const { return !hold.held; }
            void await_suspend(std::coroutine_handle<> waiting) { hold.m_waiting.push_back(waiting); }
            void await_resume() const { }
        };
        return Awaiter{*this};
    }

private:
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
        // An id that is not in the list gets this fixed name, so a screen has text to show even
        // for an unknown device.
        return QStringLiteral("Device");
    }
    bool rememberSession() const override { return remember; }
    void setRememberSession(bool value) override { remember = value; }

    QCoro::Task<> loginWithEmail(QString email, QString password) override
    {
        // Recorded before the wait, so a held login can already be seen in logins, with isLoading
        // true until the release. It does not touch isSignedIn; a test that wants the parent
        // signed in sets that itself.
        logins.append({email, password});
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
        // The answer is listed even while the call is held. Unlike a login, this leaves the
        // loading flag alone.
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
        // Read after the wait, so a test may still choose the outcome while the call is held. A
        // copy is returned and the field keeps its value for the next call.
        co_return Registration(registration);
    }
    QCoro::Task<QString> resendVerificationEmail(QString email) override
    {
        resends.append(email);
        co_return QString(resendReply);
    }

    void setLoading(bool value)
    {
        isLoading = value;
        Q_EMIT loadingChanged();
    }
    // Use this to change the list under a screen that is already open; writing to deviceList gives
    // it no signal to react to.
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

    // One Hold serves login, registration and respond(), so release() resumes whichever of them
    // are waiting, in the order they arrived.
    Hold hold;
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
        // Only the request is noted. The route input stays as it was, so a test that expects
        // another route changes input too.
        calls.append(requested ? u"settings:on"_qs : u"settings:off"_qs);
    }
    void reconcile() override { calls.append(QStringLiteral("reconcile")); }
    void changeModeAuthorized() override { calls.append(QStringLiteral("changeMode")); }
    void logout() override { calls.append(QStringLiteral("logout")); }
    QString language() const override { return languageChoice; }
    void setLanguage(const QString &choice) override
    {
        languageChoice = choice;
        calls.append(QStringLiteral("language:") + choice);
    }
    QCoro::Task<> addThisDevice() override
    {
        calls.append(QStringLiteral("addThisDevice"));
        // The call is recorded before the error is thrown, so calls lists failed attempts as well.
        // Thrown inside the coroutine, the error reaches the caller when it awaits the task.
        if (lendError)
            throw *lendError;
        co_return;
    }

    AppRoute::Input input;
    bool managed = false;
    QString languageChoice = QStringLiteral("system");
    std::optional<APIError> lendError;
    QStringList calls;
};

// Only the fields set here are filled in; a test that needs others sets them on the returned copy.
// Without a lockState the device reports none, which differs from an empty string.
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
