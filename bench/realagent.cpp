/*
 * Drives the real executable from outside against a fake family service. start() pairs one
 * process, ends it and starts a second one as the agent; openAndCloseWindow() then handles that
 * agent's window through xdotool. Progress is judged by requests to /sync/ws and by lines in the
 * processes' log. openAndCloseWindow() reads the agent's process id, so start() must have
 * succeeded before it.
 */
#include "realagent.h"

#include "support/fakefamilyservice.h"

#include "base/buildconfig.h"

#include <QTest>

#include <cstdio>

namespace {

constexpr int waitMs = CarmadelProcesses::waitMs;

// Runs xdotool to its end while the service keeps answering; its output.
QString xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // A tool that could not be started is also not running, so it ends the wait at once and yields
    // empty output.
    if (!QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, waitMs))
        tool.kill();
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

// The visible main window of the process: its window titled "Carmadel" at
// least as wide as the window's minimum width; 0 while there is none.
QString mainWindow(qint64 pid)
{
    const QStringList windows
        = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                   QString::number(pid), QStringLiteral("--name"), QStringLiteral("^Carmadel$")})
              .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &window : windows) {
        const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        for (const QString &line : geometry.split(u'\n')) {
            // "WIDTH=" is six characters long, so "WIDTH=1024" leaves 1024, which passes; text
            // that is no number becomes 0 and does not.
            if (line.startsWith(QLatin1String("WIDTH=")) && QStringView(line).mid(6).toInt() >= 820)
                return window;
        }
    }
    return {};
}

// Typed as a null pointer so that start() can report a failure and return in one statement.
std::nullptr_t failed(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return nullptr;
}

} // namespace

RealAgent::RealAgent(const QString &executable, FakeFamilyService &service)
    : m_service(service)
    , m_processes(executable)
{
    // The desktop's own platform: the window manager closes the window.
    m_processes.m_environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    m_processes.m_environment.insert(QStringLiteral("CARMADEL_SERVER_URL"), service.baseUrl().toString());
    m_processes.seedSetting(QStringLiteral("Carmadel_AppMode=child"));
}

QProcess *RealAgent::start()
{
    // Paired through the flow a new child computer goes through.
    QProcess &pairing = m_processes.start({QStringLiteral("--background")});
    if (!waitForLink(links()))
        return failed("the pairing process did not connect");
    pairing.terminate();
    if (!CarmadelProcesses::waitForExit(pairing))
        return failed("the pairing process did not end");
    // As the agent unit starts it at every login.
    const int before = links();
    QProcessEnvironment unit;
    unit.insert(QStringLiteral("XPC_SERVICE_NAME"),
                QString::fromLatin1(BuildConfig::bundleIdentifier) + QStringLiteral(".agent"));
    m_agent = &m_processes.start({QStringLiteral("--background")}, unit);
    // The link count in `before` was read after the pairing process had ended, so only a newer
    // request passes. Two log lines are wanted because the pairing process's own line counts as
    // well.
    if (!waitForLink(before) || !m_processes.waitForLog(QStringLiteral("CHILD_ACTIVE"), 2))
        return failed("the agent did not connect");
    return m_agent;
}

bool RealAgent::openAndCloseWindow()
{
    // Lines from earlier calls stay in the log: with two there already, this call waits for a
    // third.
    const int closed = int(m_processes.logLines(QStringLiteral("WINDOW_CLOSED")).size());
    QProcess &user = m_processes.start();
    QString window;
    // The window is sought under the agent's process id, not that of the process just started,
    // which has to exit by itself. An empty string means no window yet.
    if (!QTest::qWaitFor([&] { return !(window = mainWindow(m_agent->processId())).isEmpty(); }, waitMs)
        || !CarmadelProcesses::waitForExit(user))
        return false;
    // The key press goes to the active window, so the activation must be complete (--sync) before
    // Alt+F4 is sent.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("alt+F4")});
    return m_processes.waitForLog(QStringLiteral("WINDOW_CLOSED"), closed + 1);
}

int RealAgent::links() const
{
    return int(m_service.requests(QStringLiteral("/sync/ws")).size());
}

bool RealAgent::waitForLink(int linksBefore) const
{
    // The count shows that a new link was asked for, the client list that one is connected now;
    // either alone could hold without a working new link.
    return QTest::qWaitFor([&] { return links() > linksBefore && !m_service.clients().isEmpty(); }, waitMs * 2);
}
