/*
 * Stands in for the two sides of the application and for its updater, with no server or keychain
 * behind them. The fakes append calls, some with arguments after colons, to their own calls list
 * and answer from public fields that the test sets beforehand. Some calls also change those
 * fields, such as an adopted enrolment, a sync start or a logout, so that later queries agree with
 * them. The asynchronous methods are coroutines that finish without suspending; an error set by
 * the test is thrown inside them and reaches the caller at its co_await.
 */
#pragma once

#include "Ports/childside.h"
#include "Ports/parentside.h"
#include "Ports/updater.h"

#include "server/apierror.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

// The child agent as a recorder: its identity and phase are set by the test,
// every call is listed in `calls`.
class FakeChildSide final : public ChildSide
{
    Q_OBJECT

public:
    // Both parts are needed, so clearing either one makes the computer unpaired.
    bool isPaired() const override { return !secret.isEmpty() && !family.isEmpty(); }
    QString familyId() const override { return family; }
    bool selfEnrolled() const override { return enrolled; }
    bool isActive() const override { return active; }
    bool isSolo() const override { return solo; }

    void loadIdentityForParent() override { calls.append(QStringLiteral("loadIdentityForParent")); }
    void keychainRead() override { calls.append(QStringLiteral("keychainRead")); }
    void loadStoredIdentity() override { calls.append(QStringLiteral("loadStoredIdentity")); }
    void installSystemObservers() override { calls.append(QStringLiteral("installSystemObservers")); }
    void requestNotificationPermission() override { calls.append(QStringLiteral("requestNotificationPermission")); }
    void enterActive() override { calls.append(QStringLiteral("enterActive")); }
    void beginPairing() override { calls.append(QStringLiteral("beginPairing")); }
    void startSolo() override { calls.append(QStringLiteral("startSolo")); }
    void suspendEnforcement() override { calls.append(QStringLiteral("suspendEnforcement")); }
    void forgetForModeChange() override { calls.append(QStringLiteral("forgetForModeChange")); }
    void stop() override { calls.append(QStringLiteral("stop")); }
    // The flag is written as a number, setUIVisible:1 or setUIVisible:0.
    void setUIVisible(bool visible) override { calls.append(QStringLiteral("setUIVisible:%1").arg(visible)); }
    void dropLocalizedNotes() override { calls.append(QStringLiteral("dropLocalizedNotes")); }
    // Leaves the fake paired and self-enrolled, as isPaired() and selfEnrolled() then report when
    // the id and secret are not empty. The first and last arguments are not kept.
    void adoptSelfEnrollment(const QString &, const QString &familyId, const QString &newSecret,
                             const QString &) override
    {
        calls.append(QStringLiteral("adoptSelfEnrollment"));
        family = familyId;
        secret = newSecret;
        enrolled = true;
    }

    // The call is recorded before the error is thrown, so a failed attempt shows in the list while
    // the identity stays in place. A missing token is written as a dash: PIN 1234 alone gives
    // selfUnpair:1234:-.
    QCoro::Task<> selfUnpair(QString pin, std::optional<QString> parentToken) override
    {
        calls.append(QStringLiteral("selfUnpair:%1:%2").arg(pin, parentToken.value_or(QStringLiteral("-"))));
        if (unpairError)
            throw *unpairError;
        secret.clear();
        family.clear();
        co_return;
    }
    // The command id is kept for the test to examine, the payload is dropped, and the result is
    // whatever execution holds.
    QCoro::Task<CommandResult> executeLocal(QString type, QJsonObject, std::optional<QString> commandId) override
    {
        calls.append(QStringLiteral("executeLocal:") + type);
        lastCommandId = commandId;
        co_return execution;
    }
    // Accepts any PIN and records it unaltered, so a test can see exactly what was passed on.
    QCoro::Task<ParentGateDecision::Outcome> verifyParentPin(QString pin) override
    {
        calls.append(QStringLiteral("verifyParentPin:") + pin);
        co_return ParentGateDecision::Gate::Verified{};
    }
    QCoro::Task<> resetParentPin(QString, QString, QString) override
    {
        calls.append(QStringLiteral("resetParentPin"));
        co_return;
    }
    // Records the request and leaves pending as it is.
    QCoro::Task<> flushPendingReports(QString pin) override
    {
        calls.append(QStringLiteral("flushPendingReports:") + pin);
        co_return;
    }
    // The report lands in posted whatever the result, so posted counts attempts and not successes.
    // Queuing it for a retry is left to the caller, through setPendingReports().
    QCoro::Task<ReportResult> postLocalReport(QJsonObject report, QString pin) override
    {
        calls.append(QStringLiteral("postLocalReport:") + pin);
        posted.append(report);
        co_return reportResult;
    }
    QList<QJsonObject> pendingReports() const override { return pending; }
    void setPendingReports(const QList<QJsonObject> &reports) override { pending = reports; }

    // Changes the phase and announces it, as the agent does.
    void setActive(bool isActive)
    {
        active = isActive;
        // Emitted once the field is set, so a slot that asks isActive() gets the new phase. It is
        // emitted even when the value has not changed.
        Q_EMIT phaseChanged();
    }

    // With secret and family empty, as at the start, the computer is unpaired.
    QString secret;
    QString family;
    bool enrolled = false;
    bool active = false;
    bool solo = false;
    CommandResult execution{QStringLiteral("APPLIED"), QStringLiteral("done")};
    ReportResult reportResult = ReportResult::sent;
    // Makes selfUnpair() fail when set.
    std::optional<APIError> unpairError;
    std::optional<QString> lastCommandId;
    QList<QJsonObject> posted;
    QList<QJsonObject> pending;
    QStringList calls;
};

// The parent console as a recorder.
class FakeParentSide final : public ParentSide
{
    Q_OBJECT

public:
    bool hasSession() const override { return session; }
    // Follows the sync and not the session: a session on which start() was not called does not
    // count as signed in.
    bool signedIn() const override { return syncing; }
    // There is a token exactly while there is a session.
    std::optional<QString> accessToken() const override
    {
        return session ? std::optional(QStringLiteral("tok")) : std::nullopt;
    }
    // Not listed in calls; a test reads the banner field instead.
    void setBanner(std::optional<QString> text) override { banner = std::move(text); }
    bool rememberSession() const override { return remembers; }
    void restoreSessionOnLaunch() override { calls.append(QStringLiteral("restoreSessionOnLaunch")); }
    void start() override
    {
        calls.append(QStringLiteral("start"));
        syncing = true;
    }
    void pauseSync() override
    {
        calls.append(QStringLiteral("pauseSync"));
        syncing = false;
    }
    // The sync flag is cleared before setSession() emits, so a slot already sees signedIn() as
    // false. Without a session there is no signal.
    void logout() override
    {
        calls.append(QStringLiteral("logout"));
        syncing = false;
        setSession(false);
    }
    void setUIVisible(bool visible) override { calls.append(QStringLiteral("setUIVisible:%1").arg(visible)); }
    void applicationBecameActive() override { calls.append(QStringLiteral("applicationBecameActive")); }
    QCoro::Task<SessionCheck> checkSession(std::optional<QString> familyId) override
    {
        calls.append(QStringLiteral("checkSession:") + familyId.value_or(QStringLiteral("-")));
        co_return sessionCheck;
    }
    // Hands out the same enrolment each time, unless serverError is set.
    QCoro::Task<Enrollment> selfEnroll() override
    {
        calls.append(QStringLiteral("selfEnroll"));
        if (serverError)
            throw *serverError;
        co_return Enrollment{QStringLiteral("dev_9"), QStringLiteral("fam_p"), QStringLiteral("s3"),
                             QStringLiteral("Mac")};
    }
    QCoro::Task<> verifyFamilyAccount(QString email, QString) override
    {
        calls.append(QStringLiteral("verifyFamilyAccount:") + email);
        if (serverError)
            throw *serverError;
        co_return;
    }
    // Takes no notice of serverError and succeeds, so a failed reset has to come from an earlier
    // step.
    QCoro::Task<> resetUserPin(QString, QString newPin) override
    {
        calls.append(QStringLiteral("resetUserPin:") + newPin);
        co_return;
    }
    // An error set by the test comes before pinAccepted and hides that verdict.
    QCoro::Task<bool> verifyUserPin(QString pin) override
    {
        calls.append(QStringLiteral("verifyUserPin:") + pin);
        if (serverError)
            throw *serverError;
        co_return pinAccepted;
    }

    // Signals real changes only, and the field is already set when the slots run.
    void setSession(bool on)
    {
        if (session == on)
            return;
        session = on;
        Q_EMIT hasSessionChanged();
    }

    bool session = false;
    // The keychain may hold a session for the launch to restore.
    bool remembers = true;
    bool syncing = false;
    // Starts with a text, so a banner that was cleared can be told from one that was not touched.
    std::optional<QString> banner = QStringLiteral("old");
    SessionCheck sessionCheck = SessionCheck::valid;
    // Shared by selfEnroll(), verifyFamilyAccount() and verifyUserPin(). It is not used up by a
    // throw, so later calls to them fail as well until the test clears it.
    std::optional<APIError> serverError;
    bool pinAccepted = true;
    QStringList calls;
};

// The updater as a recorder; its answers are set by the test.
class FakeUpdater final : public Updater
{
    Q_OBJECT

public:
    QString currentVersion() const override { return QStringLiteral("1.0.0"); }
    QCoro::Task<Failure> verifyPackage(QString path, QString version, QString sha256, qint64 size) override
    {
        // The three strings are filled in first, and the size then takes the remaining %4.
        calls.append(QStringLiteral("verify:%1:%2:%3:%4").arg(path, version, sha256).arg(size));
        co_return failure;
    }
    QCoro::Task<Failure> installLocalPackage(QString path, QString version, std::function<void()> starting) override
    {
        calls.append(QStringLiteral("install:%1:%2").arg(path, version));
        // The callback runs before the result is returned, and not at all on a failure. It must
        // hold a function, since calling an empty one throws.
        if (!failure)
            starting();
        co_return failure;
    }
    void checkInteractively() override { calls.append(QStringLiteral("checkInteractively")); }
    void startPeriodicChecks() override { calls.append(QStringLiteral("startPeriodicChecks")); }
    void finishInterruptedInstall() override { calls.append(QStringLiteral("finishInterruptedInstall")); }
    void setRequestQuit(std::function<void()> quit) override { requestQuit = std::move(quit); }
    void setManagedDeviceCheck(std::function<bool()> check) override { isManagedDevice = std::move(check); }

    // Both callbacks are empty until their setters have run, so a test must not call them before
    // that.
    std::function<void()> requestQuit;
    std::function<bool()> isManagedDevice;

    // Answers both package calls; a value that tests false means success.
    Failure failure;
    QStringList calls;
};
