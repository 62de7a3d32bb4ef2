/*
 * Turns routes and intent names into new child-side widgets, passing each the console, gate or
 * scheduler it needs.
 */
#include "childscreens.h"

#include "Ports/gatebackend.h"
#include "childrootview.h"
#include "onboardingview.h"
#include "parentgatesheet.h"

#include "Ports/childconsole.h"

#include <optional>

namespace {

// Names match exactly, case included; an unknown one gives nothing, and gateSheet() then returns
// null.
std::optional<GateIntent> intentNamed(const QString &name)
{
    if (name == u"childMenu")
        return GateIntent::childMenu;
    if (name == u"quit")
        return GateIntent::quit;
    if (name == u"update")
        return GateIntent::update;
    return std::nullopt;
}

} // namespace

ChildScreens::ChildScreens(ChildConsole &console, std::shared_ptr<GateBackend> gate, Scheduler &scheduler)
    : m_console(console)
    , m_gate(std::move(gate))
    , m_scheduler(scheduler)
{
}

// Each call builds a new widget without a parent, so the caller must take ownership. Welcome gets
// its own screen; child and pairing share one that switches by itself; other routes give null.
QWidget *ChildScreens::screen(AppRoute::Screen screen) const
{
    switch (screen) {
    case AppRoute::Screen::welcome:
        return new OnboardingView(m_console);
    case AppRoute::Screen::child:
    case AppRoute::Screen::pairing:
        return new ChildRootView(m_console);
    default:
        return nullptr;
    }
}

QDialog *ChildScreens::gateSheet(const QString &intent, QWidget *parent) const
{
    const std::optional<GateIntent> gate = intentNamed(intent);
    if (!gate)
        return nullptr;
    auto *sheet = new ParentGateSheet(m_gate, *gate, m_scheduler, parent);
    // The minus buttons follow the agent's extra time.
    QObject::connect(&m_console, &ChildConsole::changed, sheet, &ParentGateSheet::refresh);
    return sheet;
}
