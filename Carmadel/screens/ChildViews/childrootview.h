#pragma once

#include "UI/childdepthbackground.h"

#include <QPointer>

class ChildConsole;

// The child side of the main window: the pairing screen while the agent
// waits to be paired, the status screen otherwise, over the child
// background. Switches as soon as the agent's phase changes.
class ChildRootView : public ChildDepthBackground
{
    Q_OBJECT

public:
    explicit ChildRootView(ChildConsole &console, QWidget *parent = nullptr);

    // The screen shown: a PairingView or a ChildStatusView.
    QWidget *screen() const { return m_screen; }

private:
    void showPhase();

    ChildConsole &m_console;
    QPointer<QWidget> m_screen;
    bool m_pairingShown = false;
};
