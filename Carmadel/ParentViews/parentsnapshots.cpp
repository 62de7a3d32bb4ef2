/*
 * Puts the parent screens and sheets into the state each snapshot asks for. Stage supplies the
 * screen factories and two staging callbacks: one sets the sign-in state, the other opens the
 * sheet a shot names and returns the widget for it. render() hands both to UiSnapshots::render().
 */
#include "parentsnapshots.h"

#include "devicedetailview.h"
#include "parenthomeview.h"
#include "parentscreens.h"
#include "parentsheets.h"

#include "texts/desktoplang.h"

namespace ParentSnapshots {

Stage::Stage(Scheduler &scheduler, const RootView::Factories &others)
    : m_scheduler(scheduler)
    , m_factories(others)
{
    // `others` is captured by value because the reference may not outlive the constructor. The
    // lambdas also hold `this`, so the stage must neither move nor die while they are in use.
    m_factories.screen = [this, others](AppRoute::Screen screen) -> QWidget * {
        if (QWidget *parentScreen = ParentScreens::make(screen, m_console, m_app, m_scheduler))
            return parentScreen;
        return others.screen ? others.screen(screen) : nullptr;
    };
    if (!m_factories.openUrl)
        m_factories.openUrl = [](const QUrl &) {};
    m_staging.prepare = [this](const UiSnapshots::Shot &shot) { m_console.setSignedIn(shot.parentSignedIn); };
    m_staging.open = [this](const UiSnapshots::Shot &shot, RootView &view) { return open(shot, view); };
}

// Returns null when the view does not show the parent home or the name is unknown. Section names
// return the view itself, since no sheet opens.
QWidget *Stage::open(const UiSnapshots::Shot &shot, RootView &view)
{
    auto *home = qobject_cast<ParentHomeView *>(view.content());
    if (!home)
        return nullptr;
    const auto showSheet = [home](HomeFlows::Sheet sheet) -> QWidget * {
        home->flows().open(sheet);
        UiSnapshots::settle();
        return home->sheet();
    };
    const QString &name = shot.sheet;
    if (name == u"requests" || name == u"history") {
        home->model().select(name == u"requests" ? ParentSection::requests() : ParentSection::history());
        return &view;
    }
    if (name == u"add_device")
        return showSheet(HomeFlows::Sheet::addDevice);
    if (name == u"add_device_code") {
        auto *sheet = qobject_cast<AddDeviceSheet *>(showSheet(HomeFlows::Sheet::addDevice));
        // The model's change reaches the sheet through a queued rebuild, so the code page appears
        // only once events are processed.
        if (sheet)
            sheet->model().choosePairing();
        return sheet;
    }
    if (name == u"parent_pin")
        return showSheet(HomeFlows::Sheet::parentPin);
    if (name == u"signed_in_devices")
        return showSheet(HomeFlows::Sheet::sessions);
    if (name == u"picker")
        return showSheet(HomeFlows::Sheet::localAppPicker);
    if (name == u"schedule") {
        // Built directly, not through flows(). constFirst() requires at least one device in the
        // console.
        auto *sheet = new ScheduleEditorSheet(m_console, m_console.devices().constFirst(), home);
        sheet->open();
        return sheet;
    }
    return nullptr;
}

QStringList render(const QString &folder, Scheduler &scheduler, const RootView::Factories &others)
{
    // The local stage lives until rendering returns, which its callbacks rely on.
    const Stage stage(scheduler, others);
    return UiSnapshots::render(folder, stage.factories(), DesktopLang::choice(), stage.staging());
}

} // namespace ParentSnapshots
