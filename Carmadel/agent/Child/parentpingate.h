#pragma once

#include "offlinepinattempts.h"
#include "pinverifierstore.h"

#include "server/deviceapi.h"
#include "server/parentgatedecision.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>

class Clock;
class DeviceSession;

namespace Platform {
class Settings;
}

// The parent PIN on the child computer: checked by the service, or against
// the verifiers the service gave for this family and device while it cannot
// be reached (five wrong tries close that check for a while), and set anew
// with the parent account.
class ParentPinGate : public QObject
{
    Q_OBJECT
public:
    // The identity the gate works for, as it is at the moment of asking.
    struct Identity
    {
        QString familyId;
        DeviceAPI::Credentials device;
        bool managed() const { return !familyId.isEmpty() && !device.secret.isEmpty(); }
    };

    struct Hooks
    {
        // The identity of the moment: read when a check or a reset starts,
        // and again when its reply comes.
        std::function<Identity()> identity;
    };

    ParentPinGate(DeviceSession &session, Platform::Settings &settings, const Clock &clock, Hooks hooks,
                  QObject *parent = nullptr);

    QCoro::Task<ParentGateDecision::Outcome> verify(QString typed);
    // Throws APIError; a refusal changes nothing.
    QCoro::Task<> reset(QString email, QString password, QString newPin);
    // Keeps the verifiers of a reply to a call made for `familyId`, unless
    // that identity has ended meanwhile.
    void keepVerifiers(const QJsonObject &reply, const QString &familyId);

private:
    DeviceSession &m_session;
    Hooks m_hooks;
    PinVerifierStore m_verifiers;
    OfflinePinAttempts m_offlineAttempts;
};
