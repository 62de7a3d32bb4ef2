#pragma once

#include "rootview.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QDialog;

// Pictures of the main screens and their sheets for development builds: the
// root view drawn at fixed sizes into PNG files, each taken once its layout
// has settled.
namespace UiSnapshots {

struct Shot
{
    QString name; // the file is the name followed by ".png"
    QSize size;
    AppRoute::Screen screen;
    // The parent console shows a signed-in sample family.
    bool parentSignedIn;
    // What is opened over the screen: the parent PIN gate ("gate" for the
    // child's menu, "gate_quit", "gate_update", "gate_reset" for its reset
    // step), a sheet, section, device, question or state of the parent
    // console, or nothing. The picture of a sheet is the sheet alone.
    QString sheet = {};
    bool operator==(const Shot &) const = default;
};

// Every shot, in order.
const QList<Shot> &shots();

struct Staging
{
    // Sets the parent console as a shot needs it before its view is built.
    std::function<void(const Shot &)> prepare;
    // Opens a shot's sheet other than the gate on the view and returns it
    // (null: the view itself is the picture).
    std::function<QWidget *(const Shot &, RootView &)> open;
};

// Lets the event loop finish the layout and paint requests already posted.
void settle();

// Presses the shown, enabled button of `root` that reads `title`, as a
// person would, and returns the dialog that opened over it, if any.
QDialog *press(QWidget &root, const QString &title);

// Builds each shot's view at `size` (the shot's own when there is none),
// opens its sheet, settles it and hands the view and the pictured widget to
// `look`.
void visit(const RootView::Factories &factories, const QString &language, const Staging &staging,
           std::optional<QSize> size, const std::function<void(const Shot &, RootView &, QWidget &)> &look);

// Draws every shot into `folder` (made when missing) and returns the paths
// of the files written; a file that cannot be written is left out.
QStringList render(const QString &folder, const RootView::Factories &factories, const QString &language,
                   const Staging &staging);

} // namespace UiSnapshots
