#pragma once

#include "rules/approute.h"

#include <QString>

#include <memory>

class ChildConsole;
class GateBackend;
class QDialog;
class QWidget;
class Scheduler;

// Builds the child side's screens for the root view: the onboarding choice,
// the child root (pairing or status) and the parent PIN gate sheet.
class ChildScreens
{
public:
    ChildScreens(ChildConsole &console, std::shared_ptr<GateBackend> gate, Scheduler &scheduler);

    // The view of `screen`, or null for a screen that is not the child
    // side's.
    QWidget *screen(AppRoute::Screen screen) const;
    // The gate sheet for an intent ("childMenu", "quit", "update"); null for
    // another name.
    QDialog *gateSheet(const QString &intent, QWidget *parent) const;

private:
    ChildConsole &m_console;
    // Shared with the sheets, whose checks may outlive them.
    std::shared_ptr<GateBackend> m_gate;
    Scheduler &m_scheduler;
};
