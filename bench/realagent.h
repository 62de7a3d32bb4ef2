#pragma once

#include "support/carmadelprocesses.h"

#include <QProcess>

class FakeFamilyService;

// The real `carmadel` executable as a family runs it on a child's computer:
// paired through the pairing flow against `service` (scripted by
// scriptChildService), then started again by the agent unit in the
// background, with folders of its own. Needs a desktop (an X display with a
// window manager) and a Secret Service on the session bus.
class RealAgent
{
public:
    RealAgent(const QString &executable, FakeFamilyService &service);

    // Pairs a first process and ends it; then starts the agent and waits
    // until its realtime link is up. Nothing when either step failed.
    QProcess *start();
    // Starts the application as the user does, which brings the running
    // agent's window forward, and closes that window as the window manager
    // does. False when the window never mapped or never went.
    bool openAndCloseWindow();

private:
    bool waitForLink(int linksBefore) const;
    int links() const;

    FakeFamilyService &m_service;
    CarmadelProcesses m_processes;
    QProcess *m_agent = nullptr;
};
