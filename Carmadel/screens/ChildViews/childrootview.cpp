/*
 * Shows one child screen at a time and replaces it when the console's pairing flag flips.
 */
#include "childrootview.h"

#include "childstatusview.h"
#include "pairingview.h"

#include "Ports/childconsole.h"

#include <QVBoxLayout>

ChildRootView::ChildRootView(ChildConsole &console, QWidget *parent)
    : ChildDepthBackground(parent)
    , m_console(console)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&console, &ChildConsole::phaseChanged, this, &ChildRootView::showPhase);
    showPhase();
}

void ChildRootView::showPhase()
{
    const bool pairing = m_console.status().pairing;
    // The first call finds no screen and builds one whatever the flag says; later phase changes
    // that leave pairing as it was keep the screen and its state.
    if (m_screen && pairing == m_pairingShown)
        return;
    // The old screen may be the sender of what changed the phase.
    if (m_screen) {
        // Hidden now, because deleteLater() removes it only once control returns to the event
        // loop.
        m_screen->hide();
        m_screen->deleteLater();
    }
    m_pairingShown = pairing;
    if (pairing)
        m_screen = new PairingView(m_console);
    else
        m_screen = new ChildStatusView(m_console);
    layout()->addWidget(m_screen);
}
