/*
 * Drives and inspects an X11 desktop by running command-line tools and parsing what they print;
 * the compositor check alone talks to the X server directly, over xcb. The tools go through one
 * blocking helper that turns a failure into empty text, so callers see an empty list, a zero or an
 * empty rectangle instead of an error. Nothing is cached between calls, so a result describes the
 * desktop at that moment and a changing state has to be asked for again.
 */
#include "xdesktop.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace XDesktop {

namespace {

// Milliseconds allowed for one tool run, not for one call: trayIcon() starts a process per
// candidate window and can take several times this.
constexpr int toolMs = 20'000;

// The tool's standard output; empty when it failed, which the callers' waits
// turn into a failed condition.
QString run(const QString &program, const QStringList &arguments, bool *succeeded = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // Also false when the program could not be started, so a missing tool ends like a timeout.
    const bool finished = process.waitForFinished(toolMs);
    if (!finished)
        process.kill();
    // The exit code means something only after a normal exit, hence the order of the tests.
    const bool ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (succeeded)
        *succeeded = ok;
    return ok ? QString::fromUtf8(process.readAllStandardOutput()) : QString();
}

QString windowId(Window window)
{
    return QString::number(window);
}

} // namespace

QList<Window> search(const QStringList &criteria)
{
    QList<Window> windows;
    const QString output = run(QStringLiteral("xdotool"),
                               QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + criteria);
    for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts))
        windows.append(line.toULongLong());
    return windows;
}

QList<Window> visibleWindows(qint64 pid)
{
    return search({QStringLiteral("--pid"), QString::number(pid)});
}

QList<Window> visibleWindows(const QString &title)
{
    // xdotool takes the name as a regular expression. Without the anchors "Settings" would also
    // find "Settings - Network"; special characters in the title keep their pattern meaning.
    return search({QStringLiteral("--name"), u'^' + title + u'$'});
}

QString name(Window window)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), windowId(window)}).trimmed();
}

qint64 processOf(Window window)
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), windowId(window)}).trimmed().toLongLong();
}

QRect geometry(Window window)
{
    const QString output = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId(window)});
    // Picks the number after a label, so "Width: 640" gives 640; the sign is optional because a
    // window may lie left of or above the screen. A missing label gives 0, which makes the
    // rectangle of a failed run empty.
    auto value = [&](const char *label) {
        // The pattern names the label asked for, so no one expression serves every call.
        const QString pattern = QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label));
        const QRegularExpression line(pattern);
        return line.match(output).captured(1).toInt(); // clazy:exclude=use-static-qregularexpression
    };
    return {value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height")};
}

// Stricter than being mapped: a mapped window inside an unmapped parent is not viewable.
bool isViewable(Window window)
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowId(window)})
        .contains(QLatin1String("Map State: IsViewable"));
}

Window focusedWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULongLong();
}

std::optional<Window> trayIcon(qint64 pid)
{
    // The tray host is the window of class "trayer" that holds the panel.
    const QString panels = run(QStringLiteral("xdotool"),
                               {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("^panel$")});
    for (const QString &panel : panels.split(u'\n', Qt::SkipEmptyParts)) {
        const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), panel});
        // Takes the id from lines such as 0x1a00003 "app": ("app" "App"). Children without a name
        // or class do not match, nor do the root and parent lines, which start with words.
        static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) \"[^\"]*\": \\(\""),
                                              QRegularExpression::MultilineOption);
        for (auto match = child.globalMatch(tree); match.hasNext();) {
            bool ok = false;
            const Window window = match.next().captured(1).toULongLong(&ok, 16);
            const QString owner = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), windowId(window)});
            // A failed pid lookup reads as 0 and so matches no real process.
            if (ok && owner.trimmed().toLongLong() == pid)
                return window;
        }
    }
    return std::nullopt;
}

// Takes screen coordinates, as geometry() returns them. Move and click share one xdotool run, so
// the pointer is in place before the button is pressed.
void click(QPoint point)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()), QStringLiteral("click"),
         QStringLiteral("1")});
}

void key(const QString &keys)
{
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

void type(const QString &text)
{
    // The 20 ms delay counts against toolMs: about 1000 characters would use up the whole 20 s.
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool screenshot(Window window, const QString &file)
{
    // Cut from the screen, so that a translucent panel shows over what lies
    // below it, as it looks.
    const QRect area = geometry(window);
    bool ok = false;
    run(QStringLiteral("import"),
        {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
         QStringLiteral("%1x%2+%3+%4").arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y()),
         QStringLiteral("+repage"), file},
        &ok);
    // A failed geometry() yields the crop 0x0+0+0, which import may still accept, so the area is
    // tested as well.
    return ok && !area.isEmpty();
}

QImage screen()
{
    const QTemporaryDir scratch;
    const QString file = scratch.filePath(QStringLiteral("screen.png"));
    bool ok = false;
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file}, &ok);
    // The image is loaded here, before scratch deletes the file on return. The fixed format lets
    // callers compare pixels whatever the PNG held.
    return ok ? QImage(file).convertToFormat(QImage::Format_RGB32) : QImage();
}

QString readText(const QString &image, int percent)
{
    // Menu text is small and disabled entries are light grey: enlarged three
    // times and darkened, tesseract reads both reliably.
    const QTemporaryDir scratch;
    const QString clear = scratch.filePath(QStringLiteral("read.png"));
    // A percent of 300 turns 200x20 pixels into 600x60. The level step makes grey up to 75% black
    // and from 92% white, stretching what lies between. If convert fails, tesseract finds no file
    // and the result is empty.
    run(QStringLiteral("convert"),
        {image, QStringLiteral("-resize"), QStringLiteral("%1%").arg(percent), QStringLiteral("-colorspace"),
         QStringLiteral("Gray"), QStringLiteral("-level"), QStringLiteral("75%,92%"), clear});
    return run(QStringLiteral("tesseract"), {clear, QStringLiteral("-")});
}

bool compositorRuns()
{
    // Asked on a connection of its own, as the selection's owner is the
    // server's to tell.
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    bool owned = false;
    if (!xcb_connection_has_error(connection)) {
        // A compositing manager holds this selection for screen 0 while it runs.
        const char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t *atom
            = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t *owner
                = xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_NONE;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}

QList<QJsonObject> notifications(qint64 after)
{
    // Dunst's history lists only closed notifications, so those still showing are closed first;
    // calling this therefore clears the screen of them.
    run(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    const QJsonObject history
        = QJsonDocument::fromJson(run(QStringLiteral("dunstctl"), {QStringLiteral("history")}).toUtf8()).object();
    QList<QJsonObject> entries;
    const QJsonArray lists = history.value(QStringLiteral("data")).toArray();
    for (const QJsonValue &list : lists) {
        const QJsonArray items = list.toArray();
        for (const QJsonValue &entry : items) {
            QJsonObject texts;
            // Dunst wraps each value, so {"id": {"data": 7}} is flattened to {"id": 7}.
            for (const char *field : {"summary", "body", "appname", "id"}) {
                const QString key = QString::fromLatin1(field);
                texts.insert(key, entry.toObject().value(key).toObject().value(QStringLiteral("data")));
            }
            if (texts.value(QStringLiteral("id")).toInteger() > after)
                entries.append(texts);
        }
    }
    return entries;
}

// Call this before an action and pass the result to notifications() afterwards: with 7 returned
// here, only ids from 8 on are listed. An empty history gives 0.
qint64 lastNotification()
{
    qint64 last = 0;
    for (const QJsonObject &entry : notifications())
        last = std::max(last, entry.value(QStringLiteral("id")).toInteger());
    return last;
}

} // namespace XDesktop
