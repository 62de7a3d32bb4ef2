/*
 * Stands in for the application behind the parent gate. Each coroutine notes its call at once,
 * sleeps on the given scheduler and then gives the answer held in the public fields, so a test can
 * look at the gate between request and answer.
 */
#pragma once

#include "Ports/gatebackend.h"

#include "base/scheduler.h"
#include "server/apierror.h"

#include <QStringList>

#include <variant>

// The gate's side of the application as a recorder whose answers the test
// scripts. Each answer comes `delay` seconds of virtual time later.
class FakeGateBackend final : public GateBackend
{
public:
    // Kept by reference: the scheduler has to outlive this object.
    explicit FakeGateBackend(Scheduler &scheduler)
        : m_scheduler(scheduler)
    {
    }

    QCoro::Task<ParentGateDecision::Outcome> verifyPin(QString pin) override
    {
        calls.append(QStringLiteral("verify:") + pin);
        co_await m_scheduler.sleep(delay);
        // Read after the sleep, so a test may still change the answer while the request is under
        // way.
        co_return outcome;
    }
    QCoro::Task<> resetPin(QString email, QString password, QString newPin) override
    {
        calls.append(QStringLiteral("reset:%1:%2:%3").arg(email, password, newPin));
        co_await m_scheduler.sleep(delay);
        // A failure reaches the caller as an exception from its co_await. It stays set for later
        // resets until the test clears it.
        if (resetFailure)
            throw *resetFailure;
    }
    QCoro::Task<GateBackend::CommandResult> runCommand(QString type, QJsonObject payload, QString pin) override
    {
        calls.append(QStringLiteral("run:%1:%2").arg(type, pin));
        // Kept apart from `calls`, in the order of the "run:" entries there.
        payloads.append(payload);
        co_await m_scheduler.sleep(delay);
        co_return commandResult;
    }
    void opened(const QString &pin) override { calls.append(QStringLiteral("opened:") + pin); }
    QCoro::Task<std::optional<QString>> goHome() override
    {
        calls.append(QStringLiteral("home"));
        co_await m_scheduler.sleep(delay);
        co_return homeMessage;
    }
    void close() override { calls.append(QStringLiteral("close")); }
    void quit() override { calls.append(QStringLiteral("quit")); }
    void checkForUpdate() override { calls.append(QStringLiteral("update")); }
    bool extraTimeRunning() const override { return extraTime; }

    // In seconds, read when a request starts; a change doesn't affect requests already waiting.
    double delay = 0;
    ParentGateDecision::Outcome outcome = ParentGateDecision::Gate::Verified{};
    std::optional<APIError> resetFailure;
    GateBackend::CommandResult commandResult{QStringLiteral("APPLIED"), QStringLiteral("done"), true};
    std::optional<QString> homeMessage;
    bool extraTime = false;
    QStringList calls;
    QList<QJsonObject> payloads;

private:
    Scheduler &m_scheduler;
};
