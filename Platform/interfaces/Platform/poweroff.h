#pragma once

#include <QObject>

namespace Platform {

// The system's word that the session really ends: power-off, restart or
// log-out. A question that can still be cancelled (the session manager's
// request to save data before its dialog) is not one.
class PowerOff : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The system is going down; the application may quit.
    void announced();
    // The announced power-off was cancelled; quitting is ruled as before.
    void withdrawn();
    // The application was told to end by a termination or hang-up signal;
    // `cause` names the signal and who sent it, for the log.
    void terminationRequested(const QString &cause);
};

} // namespace Platform
