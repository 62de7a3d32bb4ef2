#include "childrootview.h"

#include "childstatusview.h"
#include "pairingview.h"

#include "Child/childcontroller.h"

#include <QVBoxLayout>

ChildRootView::ChildRootView(ChildController &child, AppModel &app, QWidget *parent)
    : ChildDepthBackground(parent)
    , m_child(child)
    , m_app(app)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&child, &ChildController::phaseChanged, this, &ChildRootView::showPhase);
    showPhase();
}

void ChildRootView::showPhase()
{
    const bool pairing = m_child.phase() == ChildController::Phase::pairing;
    if (m_screen && pairing == m_pairingShown)
        return;
    // The old screen may be the sender of what changed the phase.
    if (m_screen) {
        m_screen->hide();
        m_screen->deleteLater();
    }
    m_pairingShown = pairing;
    if (pairing)
        m_screen = new PairingView(m_child, m_app);
    else
        m_screen = new ChildStatusView(m_child, m_app);
    layout()->addWidget(m_screen);
}
