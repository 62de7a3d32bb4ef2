/*
 * Builds a root view for each entry of a fixed list, brings it to the state the entry names and
 * hands the widget to be pictured to a callback; render() is the callback that saves PNG files.
 * visit() drives it all: it prepares the console, shows the view off screen, settles it, opens the
 * gate or the staged sheet, settles again and calls the callback. Widgets are created and event
 * loops run here, so a QApplication must exist and the calls belong on its thread.
 */
#include "uisnapshots.h"

#include "texts/mactext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>

namespace UiSnapshots {

// Built on the first call and kept, so the reference stays valid and the order is the same in
// every run. A shot's name and its sheet key are separate: the key "device_2" belongs to the file
// name "parent_device_2_1100x750", and visit() acts on the key alone.
const QList<Shot> &shots()
{
    using Screen = AppRoute::Screen;
    static const QList<Shot> list = [] {
        const QSize small(900, 650);
        const QSize standard(1100, 750);
        QList<Shot> result{
            {QStringLiteral("onboarding_1100x750"), standard, Screen::welcome, false},
            {QStringLiteral("login_900x650"), small, Screen::login, false},
            {QStringLiteral("login_banner_900x650"), small, Screen::login, false, QStringLiteral("banner")},
            {QStringLiteral("sheet_register_error"), standard, Screen::login, false, QStringLiteral("register_error")},
        };
        // Gives parent_900x650, parent_1100x750 and parent_1440x900, the signed-in home screen
        // with nothing opened over it.
        for (const auto &[text, size] :
             {std::pair{QStringLiteral("900x650"), small}, std::pair{QStringLiteral("1100x750"), standard},
              std::pair{QStringLiteral("1440x900"), QSize(1440, 900)}})
            result.append({QStringLiteral("parent_") + text, size, Screen::parentHome, true});
        result.append({QStringLiteral("child_pairing_900x650"), small, Screen::pairing, false});
        // The parent PIN gate: each intent's PIN step, and the reset step.
        for (const char *gate : {"gate", "gate_quit", "gate_update", "gate_reset"})
            result.append({QStringLiteral("sheet_") + QLatin1StringView(gate), small, Screen::pairing, false,
                           QLatin1StringView(gate)});
        for (const char *sheet : {"requests", "history", "device_2", "device_3"})
            result.append({QStringLiteral("parent_%1_1100x750").arg(QLatin1StringView(sheet)), standard,
                           Screen::parentHome, true, QLatin1StringView(sheet)});
        for (const char *sheet :
             {"add_device", "add_device_code", "parent_pin", "signed_in_devices", "schedule", "picker"})
            result.append({QStringLiteral("sheet_") + QLatin1StringView(sheet), standard, Screen::parentHome, true,
                           QLatin1StringView(sheet)});
        // Every question the parent console asks.
        for (const char *prompt : {"confirm_sign_out", "prompt_rename", "confirm_remove_device", "confirm_leave",
                                   "prompt_leave_pin", "confirm_sign_out_session", "confirm_sign_out_others"})
            result.append({QLatin1StringView(prompt), standard, Screen::parentHome, true, QLatin1StringView(prompt)});
        return result;
    }();
    return list;
}

namespace {

QList<QDialog *> shownDialogs()
{
    QList<QDialog *> shown;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QDialog *>(window); dialog && dialog->isVisible())
            shown.append(dialog);
    }
    return shown;
}

} // namespace

// Finds the new dialog by comparing the visible dialogs before and after the click. Null means
// either that no button matched or that the click opened no dialog. The click runs the button's
// handlers directly, so a handler that blocks in exec() would hold this call until its dialog
// closes.
QDialog *press(QWidget &root, const QString &title)
{
    const QList<QAbstractButton *> buttons = root.findChildren<QAbstractButton *>();
    const auto button = std::find_if(buttons.cbegin(), buttons.cend(), [&root, &title](QAbstractButton *candidate) {
        // isVisibleTo() asks about visibility relative to `root`, so a button on a hidden page is
        // passed over. The first match wins when several buttons share a text.
        return candidate->text() == title && candidate->isVisibleTo(&root) && candidate->isEnabled();
    });
    if (button == buttons.cend())
        return nullptr;
    // Taken before the click, so that a dialog already open is not mistaken for the one it opens.
    const QList<QDialog *> before = shownDialogs();
    (*button)->click();
    settle();
    for (QDialog *dialog : shownDialogs()) {
        if (!before.contains(dialog))
            return dialog;
    }
    return nullptr;
}

namespace {

// The gate a shot opens, by the shot's sheet.
std::optional<QString> gateIntent(const QString &sheet)
{
    // Both start from the same gate; visit() then reaches the reset step by pressing a button on
    // it.
    if (sheet == u"gate" || sheet == u"gate_reset")
        return QStringLiteral("childMenu");
    if (sheet == u"gate_quit")
        return QStringLiteral("quit");
    if (sheet == u"gate_update")
        return QStringLiteral("update");
    return std::nullopt;
}

} // namespace

void settle()
{
    // A layout request can post another (a label that wraps asks its parent
    // again): a few rounds let every level settle.
    for (int round = 0; round < 4; ++round) {
        // Layout requests go first, to all receivers, so that the paint events handled next see
        // the new geometry.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

void visit(const RootView::Factories &factories, const QString &language, const Staging &staging,
           std::optional<QSize> size, const std::function<void(const Shot &, RootView &, QWidget &)> &look)
{
    for (const Shot &shot : shots()) {
        if (staging.prepare)
            staging.prepare(shot);
        // A fresh view for each shot, destroyed at the end of the round, so no state of one
        // picture leaks into the next through the view.
        RootView view(factories, shot.screen, language);
        view.setChildPairing(shot.screen == AppRoute::Screen::pairing);
        view.resize(size.value_or(shot.size));
        // Must be set before show(): the view is then laid out and counts as visible, but no
        // window appears on the desktop.
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        settle();
        QWidget *pictured = &view;
        if (const auto intent = gateIntent(shot.sheet)) {
            view.setGate(*intent);
            pictured = view.gateSheet();
            // The dialog press() may return is ignored: the picture remains the gate's sheet, now
            // at its reset step.
            if (pictured && shot.sheet == u"gate_reset")
                press(*pictured, MacText::t(QStringLiteral("gate.forgot_pin")));
        } else if (!shot.sheet.isEmpty()) {
            pictured = staging.open ? staging.open(shot, view) : nullptr;
        }
        // With no gate sheet, no `open` hook or a null result from it, the shot is passed over and
        // `look` is not called.
        if (!pictured)
            continue;
        settle();
        look(shot, view, *pictured);
        // Comes after `look`, because the pictured widget may be the gate's own sheet.
        view.setGate(std::nullopt);
    }
}

QStringList render(const QString &folder, const RootView::Factories &factories, const QString &language,
                   const Staging &staging)
{
    QDir().mkpath(folder);
    QStringList written;
    // No common size is given, so each shot keeps its own. A path is listed only after its save
    // succeeded, so the result can be shorter than shots().
    visit(factories, language, staging, std::nullopt, [&](const Shot &shot, RootView &, QWidget &pictured) {
        const QString path = QDir(folder).filePath(shot.name + QStringLiteral(".png"));
        if (pictured.grab().toImage().save(path, "PNG"))
            written.append(path);
    });
    return written;
}

} // namespace UiSnapshots
