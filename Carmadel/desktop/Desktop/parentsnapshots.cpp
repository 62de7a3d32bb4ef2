/*
 * Sets a sample family up for each picture of the snapshot job and opens the sheet or question a
 * shot names. Stage puts its own screens in front of the caller's factories and hands UiSnapshots
 * two hooks: `prepare` sets the sample's state for a shot, `open` brings up what is to be
 * pictured. Both hooks and the screen factory work on the one console and app held by the Stage,
 * so it has to outlive the rendering. render() sees to that by keeping the Stage on its stack
 * until UiSnapshots::render() returns.
 */
#include "parentsnapshots.h"

#include "ParentViews/devicedetailview.h"
#include "ParentViews/loginview.h"
#include "ParentViews/parenthomeview.h"
#include "ParentViews/parentscreens.h"
#include "ParentViews/parentsheets.h"
#include "UI/screentext.h"

#include "texts/desktoplang.h"

using ScreenText::text;

namespace ParentSnapshots {

Stage::Stage(Scheduler &scheduler, const RootView::Factories &others)
    : m_scheduler(scheduler)
    , m_factories(others)
{
    // `others` is captured by value, as the reference may be gone when a screen is built. `this`
    // is captured too, which ties the factory to this very Stage.
    m_factories.screen = [this, others](AppRoute::Screen screen) -> QWidget * {
        if (QWidget *parentScreen = ParentScreens::make(screen, m_console, m_app, m_scheduler))
            return parentScreen;
        return others.screen ? others.screen(screen) : nullptr;
    };
    // An empty std::function would throw when called, so a missing hook becomes one that does
    // nothing.
    if (!m_factories.openUrl)
        m_factories.openUrl = [](const QUrl &) {};
    // The console and the app are shared by the shots, so each value is set outright: a banner
    // left by an earlier shot goes, and credentials are on for the two leave shots and off again
    // for the others.
    m_staging.prepare = [this](const UiSnapshots::Shot &shot) {
        m_console.setSignedIn(shot.parentSignedIn);
        m_console.setBanner(std::nullopt);
        m_app.setChildHasCredentials(shot.sheet == u"confirm_leave" || shot.sheet == u"prompt_leave_pin");
    };
    m_staging.open = [this](const UiSnapshots::Shot &shot, RootView &view) { return open(shot, view); };
}

// The view on screen decides first, the name second. A shot that only changes the window gives
// back the whole view, one that opens something gives back that sheet or question, and null means
// nothing could be opened.
QWidget *Stage::open(const UiSnapshots::Shot &shot, RootView &view)
{
    const QString &name = shot.sheet;
    if (auto *login = qobject_cast<LoginView *>(view.content()))
        return openOnLogin(name, *login, view);
    auto *home = qobject_cast<ParentHomeView *>(view.content());
    if (!home)
        return nullptr;
    // The sheet is read after settling, so that the view can first follow the change in its flows.
    const auto showSheet = [home](HomeFlows::Sheet sheet) -> QWidget * {
        home->flows().open(sheet);
        UiSnapshots::settle();
        return home->sheet();
    };
    // The detail of the sample's device `number` (from 1).
    const auto showDevice = [this, home](int number) -> QWidget * {
        // Shots count from 1 and the list from 0: device 3 is `at(2)`. The sample must hold that
        // many devices, as at() does not check in release builds.
        home->model().select(ParentSection::device(m_console.devices().at(number - 1).id));
        UiSnapshots::settle();
        return home->detail();
    };
    if (name == u"requests" || name == u"history") {
        home->model().select(name == u"requests" ? ParentSection::requests() : ParentSection::history());
        return &view;
    }
    // The number follows the seven characters of the prefix: "device_2" gives "2" and selects the
    // sample's second device.
    if (name.startsWith(u"device_")) {
        showDevice(QStringView(name).mid(7).toInt());
        return &view;
    }
    if (name == u"add_device")
        return showSheet(HomeFlows::Sheet::addDevice);
    if (name == u"add_device_code") {
        auto *sheet = qobject_cast<AddDeviceSheet *>(showSheet(HomeFlows::Sheet::addDevice));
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
    // Built directly on the sample's first device instead of through the flows, so it is opened
    // here too.
    if (name == u"schedule") {
        auto *sheet = new ScheduleEditorSheet(m_console, m_console.devices().constFirst(), home);
        sheet->open();
        return sheet;
    }
    // The questions, asked the way a parent reaches them.
    using UiSnapshots::press;
    if (name == u"confirm_sign_out")
        return press(*home->sidebar(), text("common.sign_out"));
    if (name == u"prompt_rename")
        return press(*showDevice(1), text("device.rename"));
    if (name == u"confirm_remove_device")
        return press(*showDevice(1), text("device.delete"));
    // Both shots start from the removal question on the third device. The PIN prompt lies one step
    // further, behind that question's leave button, and is tried only if the question came up.
    if (name == u"confirm_leave" || name == u"prompt_leave_pin") {
        QDialog *confirmation = press(*showDevice(3), text("device.remove_this"));
        return name == u"confirm_leave" || !confirmation ? confirmation
                                                         : press(*confirmation, text("gate.leave_button"));
    }
    if (name == u"confirm_sign_out_session" || name == u"confirm_sign_out_others") {
        QWidget *sheet = showSheet(HomeFlows::Sheet::sessions);
        if (!sheet)
            return nullptr;
        return press(*sheet, text(name == u"confirm_sign_out_session" ? "common.sign_out" : "sessions.signout_others"));
    }
    return nullptr;
}

QWidget *Stage::openOnLogin(const QString &name, LoginView &login, RootView &view)
{
    if (name == u"banner") {
        // What a refused sign-in leaves.
        m_console.setBanner(text("login.failed", {{QStringLiteral("a"), text("err.offline")}}));
        UiSnapshots::settle();
        return &view;
    }
    // Settled twice: once for the sheet to appear before it is looked up, once for the refusal to
    // show before the picture.
    if (name == u"register_error") {
        // Sent empty: the first of the form's own checks answers.
        login.model().setShowRegister(true);
        UiSnapshots::settle();
        RegisterSheet *sheet = login.registerSheet();
        if (sheet) {
            sheet->model().submit();
            UiSnapshots::settle();
        }
        return sheet;
    }
    return nullptr;
}

QStringList render(const QString &folder, Scheduler &scheduler, const RootView::Factories &others)
{
    const Stage stage(scheduler, others);
    return UiSnapshots::render(folder, stage.factories(), DesktopLang::choice(), stage.staging());
}

} // namespace ParentSnapshots
