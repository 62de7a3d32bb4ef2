#pragma once

#include <QObject>

namespace Platform {

// The system announces that the session ends: power-off, restart or log-out.
class PowerOff : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The system is going down; the application may quit.
    void announced();
    // The application was told to end (termination or hang-up signal).
    void terminationRequested();
};

} // namespace Platform
