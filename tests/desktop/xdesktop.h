#pragma once

#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

// The test's X display as a person at it sees it, read and driven through
// the desktop's own tools (xdotool, xwininfo, ImageMagick's import, dunstctl,
// tesseract). Each call runs one tool and waits for it, at most a few seconds.
namespace XDesktop {

using Window = qulonglong;

// The mapped windows of a process.
QList<Window> visibleWindows(qint64 pid);
// The mapped windows with this exact title (letters, digits and spaces).
QList<Window> visibleWindows(const QString &title);
QString name(Window window);
// The process that drew the window (as it says itself); 0 when unknown.
qint64 processOf(Window window);
// The window's frame-less rectangle in root coordinates.
QRect geometry(Window window);
bool isViewable(Window window);
// The window that has the keyboard focus.
Window focusedWindow();
// The embedded tray window with this name and process, if any.
std::optional<Window> trayIcon(qint64 pid);

void click(QPoint point);
void key(const QString &keys);
// Types `text` into the window that has the keyboard focus.
void type(const QString &text);

// Writes the screen's pixels where the window is to `file` (PNG).
bool screenshot(Window window, const QString &file);
// The whole screen as it looks now; null when it could not be read.
QImage screen();
// The words in an image, as tesseract reads them, one line per text line.
// Small text is read enlarged (`percent`); a whole screen's is large enough.
QString readText(const QString &image, int percent = 300);

// Whether a compositing manager owns the display's first screen.
bool compositorRuns();

// The notifications the notification daemon got after the one numbered
// `after` (every one by default): it is told to close those on screen, then
// its history is read. Each entry holds "summary", "body" and "appname" as
// texts, and its number as "id".
QList<QJsonObject> notifications(qint64 after = 0);
// The number of the last notification the daemon got, 0 before the first.
qint64 lastNotification();

} // namespace XDesktop
