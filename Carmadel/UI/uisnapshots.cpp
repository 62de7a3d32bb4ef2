/*
 * Stages the application's screens one after another and saves a picture of each. The list from
 * shots() drives visit(), which builds a fresh root view per shot, lets its layout settle, opens a
 * sheet if the shot names one and passes the widget to a callback. render() is such a callback,
 * grabbing the widget into a PNG file. The staging callbacks supply the state and the sheets that
 * the root view doesn't open by itself.
 */
#include "uisnapshots.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>

namespace UiSnapshots {

// The list is built on the first call and kept, so the returned reference stays valid.
const QList<Shot> &shots()
{
    using Screen = AppRoute::Screen;
    static const QList<Shot> list = [] {
        QList<Shot> result{
            {QStringLiteral("onboarding_1100x750"), {1100, 750}, Screen::welcome, false},
            {QStringLiteral("login_900x650"), {900, 650}, Screen::login, false},
        };
        for (const auto &[text, size] : {std::pair{QStringLiteral("900x650"), QSize(900, 650)},
                                         std::pair{QStringLiteral("1100x750"), QSize(1100, 750)},
                                         std::pair{QStringLiteral("1440x900"), QSize(1440, 900)}})
            result.append({QStringLiteral("parent_") + text, size, Screen::parentHome, true});
        result.append({QStringLiteral("child_pairing_900x650"), {900, 650}, Screen::pairing, false});
        result.append({QStringLiteral("sheet_gate"), {900, 650}, Screen::pairing, false, QStringLiteral("gate")});
        // The sheet's name goes into the file name and also selects what to open: "requests" gives
        // "parent_requests_1100x750" with the sheet "requests".
        for (const char *sheet : {"requests", "history"})
            result.append({QStringLiteral("parent_%1_1100x750").arg(QLatin1StringView(sheet)),
                           {1100, 750},
                           Screen::parentHome,
                           true,
                           QLatin1StringView(sheet)});
        for (const char *sheet : {"add_device", "add_device_code", "parent_pin", "signed_in_devices", "schedule",
                                  "picker"})
            result.append({QStringLiteral("sheet_") + QLatin1StringView(sheet),
                           {1100, 750},
                           Screen::parentHome,
                           true,
                           QLatin1StringView(sheet)});
        return result;
    }();
    return list;
}

void settle()
{
    // A layout request can post another (a label that wraps asks its parent
    // again): a few rounds let every level settle.
    for (int round = 0; round < 4; ++round) {
        // A null receiver delivers the waiting layout requests of all widgets; processEvents()
        // then handles what these set off.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// A given `size` replaces the size of every shot, but the shot's name stays as it is. The view and
// the pictured widget are valid only during the call of `look`.
void visit(const RootView::Factories &factories, const QString &language, const Staging &staging,
           std::optional<QSize> size, const std::function<void(const Shot &, RootView &, QWidget &)> &look)
{
    for (const Shot &shot : shots()) {
        // Runs before the view is built, so the view's construction already meets the prepared
        // state.
        if (staging.prepare)
            staging.prepare(shot);
        RootView view(factories, shot.screen, language);
        view.setChildPairing(shot.screen == AppRoute::Screen::pairing);
        view.resize(size.value_or(shot.size));
        // Has to be set before show(): the view is then laid out as a visible window without
        // appearing on the desktop.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        settle();
        QWidget *pictured = &view;
        // The root view opens the gate sheet itself; any other named sheet comes from
        // `staging.open`, and without that callback the shot is skipped.
        if (shot.sheet == u"gate") {
            view.setGate(QStringLiteral("childMenu"));
            pictured = view.gateSheet();
        } else if (!shot.sheet.isEmpty()) {
            pictured = staging.open ? staging.open(shot, view) : nullptr;
        }
        if (!pictured)
            continue;
        // A sheet opened just now has had no layout round yet.
        settle();
        look(shot, view, *pictured);
        // Comes after `look`, which may still be drawing the gate's sheet.
        view.setGate(std::nullopt);
    }
}

QStringList render(const QString &folder, const RootView::Factories &factories, const QString &language,
                   const Staging &staging)
{
    QDir().mkpath(folder);
    QStringList written;
    visit(factories, language, staging, std::nullopt, [&](const Shot &shot, RootView &, QWidget &pictured) {
        const QString path = QDir(folder).filePath(shot.name + QStringLiteral(".png"));
        // The picture has device pixels: at a ratio of 2, a 900x650 view gives an image of
        // 1800x1300.
        if (pictured.grab().toImage().save(path, "PNG"))
            written.append(path);
    });
    return written;
}

} // namespace UiSnapshots
