#pragma once

#include <QObject>

namespace Platform {

// Whether the computer has a usable network path, and each change of it.
// Where the state cannot be told the path counts as usable and never changes.
class NetworkMonitor : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isUsable() const = 0;

Q_SIGNALS:
    void usableChanged(bool usable);
};

} // namespace Platform
