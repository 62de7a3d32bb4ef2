#pragma once

#include "rules/familydevice.h"

#include <QWidget>

class ConsoleApp;
class ParentConsole;
class QLabel;
class QVBoxLayout;
class Scheduler;

// One device of the family: its header, and its recent activity. The same
// device's newer records update it in place.
class DeviceDetailView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int recentCount = 8;

    DeviceDetailView(ParentConsole &console, ConsoleApp &app, Scheduler &scheduler, const FamilyDevice &device,
                     QWidget *parent = nullptr);

    const FamilyDevice &device() const { return m_device; }
    void setDevice(const FamilyDevice &device);

    // The header icon's symbol for a platform.
    static QString platformSymbol(const QString &platform);

private:
    void rebuild();

    ParentConsole &m_console;
    FamilyDevice m_device;
    QVBoxLayout *m_column = nullptr;
};
