#include "childscreens.h"

#include "childrootview.h"
#include "gatebackend.h"
#include "onboardingview.h"
#include "parentgatesheet.h"

#include "Child/childcontroller.h"

#include <optional>

namespace {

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

ChildScreens::ChildScreens(AppModel &app, ChildController &child, Scheduler &scheduler, Updater &updater)
    : m_app(app)
    , m_child(child)
    , m_scheduler(scheduler)
    , m_updater(updater)
{
}

QWidget *ChildScreens::screen(AppRoute::Screen screen) const
{
    switch (screen) {
    case AppRoute::Screen::welcome:
        return new OnboardingView(m_app);
    case AppRoute::Screen::child:
    case AppRoute::Screen::pairing:
        return new ChildRootView(m_child, m_app);
    default:
        return nullptr;
    }
}

QDialog *ChildScreens::gateSheet(const QString &intent, QWidget *parent) const
{
    const std::optional<GateIntent> gate = intentNamed(intent);
    if (!gate)
        return nullptr;
    auto *sheet
        = new ParentGateSheet(std::make_shared<AppGateBackend>(m_app, m_child, m_updater), *gate, m_scheduler, parent);
    // The minus buttons follow the agent's extra time.
    QObject::connect(&m_child, &ChildController::changed, sheet, &ParentGateSheet::refresh);
    return sheet;
}
