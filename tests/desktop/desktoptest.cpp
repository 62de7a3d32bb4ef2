// The real executable on a desktop of its own (see desktop-session): what a
// person at the computer gets from the window, the tray, the notification
// daemon and the floating panels.
#include "xdesktop.h"
#include "xsessionmanager.h"

#include "support/carmadelprocesses.h"
#include "support/fakefamilyservice.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

#include <X11/SM/SM.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

using XDesktop::Window;

namespace {

constexpr int waitMs = CarmadelProcesses::waitMs;
const QString shots = QStringLiteral(CARMADEL_DESKTOP_SHOTS);

// Letters and digits only, in lower case: what a reading of the screen can be
// compared by.
QString letters(const QString &text)
{
    QString kept;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            kept.append(c.toLower());
    }
    return kept;
}

// The process that started `pid`; 0 when it is gone.
qint64 parentOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // After the program's name, which may hold anything: the state, then the parent.
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2).split(' ').value(1).toLongLong();
}

// The first visible window of the process that `accepts`, once there is
// one; 0 when none came.
Window waitForWindow(qint64 pid, const std::function<bool(Window)> &accepts)
{
    Window found = 0;
    const bool came = QTest::qWaitFor(
        [&] {
            for (const Window window : XDesktop::visibleWindows(pid)) {
                if (accepts(window)) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        waitMs);
    return came ? found : 0;
}

// Whether a pixel of a panel differs from the desktop's pixel behind it.
bool differs(QRgb shown, QRgb behind)
{
    constexpr int tolerance = 16;
    return std::abs(qRed(shown) - qRed(behind)) > tolerance || std::abs(qGreen(shown) - qGreen(behind)) > tolerance
        || std::abs(qBlue(shown) - qBlue(behind)) > tolerance;
}

// What a picture of the mascot's panel shows over the desktop that was
// behind it. Where the panel draws nothing the desktop shows through; the
// mascot stands in the box at its right, and the speech bubble sits in the
// 256 pixels at its left, never in their top 8 rows.
struct MascotPanelPicture
{
    static constexpr int bubbleSide = 256;
    static constexpr int bubbleTop = 8;
    // The room under the mascot's feet, so that they stay on the screen.
    static constexpr int footroom = 12;

    // The box around everything drawn on either side; empty when nothing is.
    QRect mascot;
    QRect bubble;
    // Pixels of the bubble's white card, and dark ones (its text) inside it.
    int bubbleCard = 0;
    int bubbleText = 0;

    static std::optional<MascotPanelPicture> read(const QImage &image, const QImage &behind)
    {
        if (image.isNull() || image.width() <= bubbleSide || image.size() != behind.size())
            return std::nullopt;
        MascotPanelPicture picture;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!differs(image.pixel(x, y), behind.pixel(x, y)))
                    continue;
                QRect &side = x < bubbleSide ? picture.bubble : picture.mascot;
                side |= QRect(x, y, 1, 1);
            }
        }
        const QRect inside = picture.bubble.adjusted(4, 4, -4, -4);
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (pixel == qRgb(255, 255, 255))
                    ++picture.bubbleCard;
                else if (qGray(pixel) < 128)
                    ++picture.bubbleText;
            }
        }
        return picture;
    }

    // Above the bubble the desktop shows, as everywhere the panel draws
    // nothing; a panel that hides it (a black box) does not.
    bool showsTheDesktopAboveTheBubble() const { return bubble.top() >= bubbleTop; }

    // Risen: the whole mascot stands on its ground, 12 pixels above the
    // panel's bottom edge (170 pixels tall at rest, a little less while it
    // waves), and the bubble beside it
    // is fully opaque (its card pure white, no longer blended with what lies
    // behind, over most of its 250 by about 80 pixels) and holds text.
    bool showsRisenMascot(int panelHeight) const
    {
        return mascot.height() >= 160 && mascot.bottom() >= panelHeight - footroom - 8 && bubble.width() >= 200
            && bubble.height() >= 60 && bubbleCard >= 10'000 && bubbleText >= 200;
    }

    std::string described() const
    {
        const auto box = [](const QRect &r) {
            return QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
        };
        return QStringLiteral("mascot %1, bubble %2 with %3 white and %4 dark pixels")
            .arg(box(mascot), box(bubble))
            .arg(bubbleCard)
            .arg(bubbleText)
            .toStdString();
    }
};

// What a picture of the toast shows over the desktop that was behind it:
// the card with its text and mascot inside a transparent margin, through
// which the desktop shows, and so it does in the card's rounded-off corners.
struct ToastPicture
{
    static constexpr int margin = 8;
    // The corner squares of the card that lie outside its 20-pixel radius.
    static constexpr int corner = 4;

    int cardChanges = 0;
    int clearChanges = 0;

    static std::optional<ToastPicture> read(const QImage &image, const QImage &behind)
    {
        if (image.isNull() || image.size() != behind.size())
            return std::nullopt;
        const QRect card = image.rect().adjusted(margin, margin, -margin, -margin);
        const QRect inner = card.adjusted(corner, corner, -corner, -corner);
        ToastPicture picture;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!differs(image.pixel(x, y), behind.pixel(x, y)))
                    continue;
                const bool inCorner
                    = (x < inner.left() || x > inner.right()) && (y < inner.top() || y > inner.bottom());
                const bool inCard = card.contains(x, y) && !inCorner;
                ++(inCard ? picture.cardChanges : picture.clearChanges);
            }
        }
        return picture;
    }

    // The card is there: its text and mascot cover at least this many pixels.
    bool showsTheCard() const { return cardChanges >= 300; }
};

QByteArray described(const QList<QJsonObject> &notifications)
{
    QJsonArray list;
    for (const QJsonObject &notification : notifications)
        list.append(notification);
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// A window that stands for the program the user works in: it takes the focus
// when it maps and reports every mouse button press on it.
class UserWindow
{
public:
    UserWindow()
    {
        // Its events are read from a file, line by line as it writes them.
        m_xev.setStandardOutputFile(m_events.filePath(QStringLiteral("events")));
        m_xev.start(QStringLiteral("xev"),
                    {QStringLiteral("-name"), m_title, QStringLiteral("-geometry"), QStringLiteral("1280x1024+0+0"),
                     QStringLiteral("-event"), QStringLiteral("button")});
    }

    ~UserWindow()
    {
        m_xev.kill();
        m_xev.waitForFinished();
    }

    // Waits until it is mapped and focused; its id, or 0.
    Window waitUntilFocused()
    {
        Window found = 0;
        const bool focused = QTest::qWaitFor(
            [&] {
                const QList<Window> windows = XDesktop::visibleWindows(m_title);
                found = windows.isEmpty() ? 0 : windows.constFirst();
                return found != 0 && XDesktop::focusedWindow() == found;
            },
            waitMs);
        return focused ? found : 0;
    }

    // Whether a press at this root position reached the window.
    bool waitForPress(QPoint at)
    {
        const QString expected = QStringLiteral("root:(%1,%2)").arg(at.x()).arg(at.y());
        return QTest::qWaitFor(
            [&] {
                QFile events(m_events.filePath(QStringLiteral("events")));
                const QString output
                    = events.open(QIODevice::ReadOnly) ? QString::fromUtf8(events.readAll()) : QString();
                const qsizetype press = output.indexOf(QLatin1String("ButtonPress event"));
                return press >= 0 && output.indexOf(expected, press) >= 0;
            },
            waitMs);
    }

private:
    const QString m_title = QStringLiteral("The users program");
    QTemporaryDir m_events;
    QProcess m_xev;
};

// An X display of the test's own, with nothing on it: no window manager and
// no tray. While it exists the desktop's tools look at it.
class OwnDisplay
{
public:
    OwnDisplay()
        : m_previous(qgetenv("DISPLAY"))
    {
        // Xvfb writes the number it took to standard output once it is ready.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("800x600x24"), QStringLiteral("-nolisten"),
                        QStringLiteral("tcp")});
        if (m_server.waitForReadyRead(waitMs))
            m_name = u':' + QString::fromLatin1(m_server.readLine().trimmed());
        if (!m_name.isEmpty())
            qputenv("DISPLAY", m_name.toLatin1());
    }
    ~OwnDisplay()
    {
        qputenv("DISPLAY", m_previous);
        m_server.terminate();
        m_server.waitForFinished(waitMs);
    }

    // ":n", or empty when the server did not start.
    QString name() const { return m_name; }

private:
    QByteArray m_previous;
    QProcess m_server;
    QString m_name;
};

// A compositing manager (xcompmgr) on the test's display while this lives,
// when one is wanted; the display has none otherwise.
class Compositor
{
public:
    explicit Compositor(bool wanted)
        : m_wanted(wanted)
    {
        if (wanted)
            m_process.start(QStringLiteral("xcompmgr"), QStringList());
    }
    ~Compositor()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        m_process.waitForFinished(waitMs);
        // The next test's display has none.
        EXPECT_TRUE(QTest::qWaitFor([] { return !XDesktop::compositorRuns(); }, waitMs))
            << "the compositing manager outlived its process";
    }

    // Waits until the display is composited, or is not, as wanted.
    bool isAsWanted() const
    {
        return QTest::qWaitFor([this] { return XDesktop::compositorRuns() == m_wanted; }, waitMs);
    }

    static std::string name(const testing::TestParamInfo<bool> &info)
    {
        return info.param ? "WithACompositor" : "WithoutACompositor";
    }

private:
    bool m_wanted;
    QProcess m_process;
};

// A headless Wayland compositor (weston) of the test's own, with its socket
// in `runtime`, the XDG_RUNTIME_DIR of the processes it serves. It renders in
// software, and its debug protocol lets its screen be captured.
class WaylandCompositor
{
public:
    static constexpr const char *socket = "carmadel-test-wayland";

    explicit WaylandCompositor(QString runtime)
        : m_runtime(std::move(runtime))
    {
        m_weston.setProcessEnvironment(environment());
        m_weston.setProcessChannelMode(QProcess::MergedChannels);
        m_weston.start(QStringLiteral("weston"),
                       {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--use-pixman"),
                        QStringLiteral("--debug"), QStringLiteral("--idle-time=0"), QStringLiteral("--width=1280"),
                        QStringLiteral("--height=1024"), QStringLiteral("--socket=%1").arg(QLatin1String(socket))});
    }
    ~WaylandCompositor()
    {
        m_weston.terminate();
        m_weston.waitForFinished(waitMs);
    }

    // Waits until its socket is there; false when it never came.
    bool isReady()
    {
        const QString path = m_runtime + u'/' + QLatin1String(socket);
        const bool settled
            = QTest::qWaitFor([&] { return QFile::exists(path) || m_weston.state() == QProcess::NotRunning; }, waitMs);
        return settled && QFile::exists(path) && m_weston.state() == QProcess::Running;
    }
    QString output() { return QString::fromLocal8Bit(m_weston.readAll()); }

    // Its screen as it looks now; null when it could not be captured.
    QImage screen() const
    {
        const QTemporaryDir folder;
        QProcess shooter;
        QProcessEnvironment environment = this->environment();
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(socket));
        shooter.setProcessEnvironment(environment);
        shooter.setWorkingDirectory(folder.path());
        shooter.start(QStringLiteral("weston-screenshooter"), QStringList());
        if (!shooter.waitForFinished(waitMs) || shooter.exitCode() != 0)
            return {};
        const QStringList pictures = QDir(folder.path()).entryList({QStringLiteral("*.png")});
        return pictures.isEmpty() ? QImage() : QImage(folder.filePath(pictures.constFirst()));
    }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime);
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return environment;
    }

    QString m_runtime;
    QProcess m_weston;
};

class Desktop : public testing::Test, protected CarmadelProcesses
{
protected:
    Desktop()
        : CarmadelProcesses(QStringLiteral(CARMADEL_EXECUTABLE))
    {
        m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // A session manager only where a test brings its own.
        m_environment.remove(QStringLiteral("SESSION_MANAGER"));
        QDir().mkpath(shots);
        settings(QString());
    }

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            FAIL() << "no X display: run the desktop tests through tests/desktop/desktop-session";
    }

    // English texts, so that what the screen shows can be read against them.
    void settings(const QString &lines) const { seedSetting(QStringLiteral("Carmadel_Language=en\n") + lines); }

    // A child computer that the service pairs at once (`pairs`) or keeps
    // waiting with the code 123456.
    void childComputer(FakeFamilyService &service, bool pairs)
    {
        scriptChildService(service);
        if (!pairs)
            service.reply("GET", QStringLiteral("api/v1/devices/pair/status"), 200, {{"status", "PENDING"}});
        m_environment.insert(QStringLiteral("CARMADEL_SERVER_URL"), service.baseUrl().toString());
        settings(QStringLiteral("Carmadel_AppMode=child"));
    }

    // Waits until the child agent is active and its realtime link is up.
    bool waitUntilLinked(const FakeFamilyService &service) const
    {
        return waitForLog(QStringLiteral("CHILD_ACTIVE"))
            && QTest::qWaitFor([&] { return !service.clients().isEmpty(); }, waitMs);
    }
    static void pushLock(FakeFamilyService &service)
    {
        service.push(
            {{"type", "EXECUTE_COMMAND"},
             {"command", QJsonObject{{"commandId", "cmd_lock"}, {"type", "LOCK_APP"}, {"payload", QJsonObject{}}}}});
    }

    // The main window of the process once it is mapped: its one visible
    // window at least as large as the window's minimum size.
    static Window waitForMainWindow(const QProcess &process)
    {
        return waitForWindow(process.processId(),
                             [](Window window) { return XDesktop::geometry(window).width() >= 820; });
    }
};

// The floating panels over a desktop with a compositing manager and over one
// without, where the display cannot blend what they leave clear.
class DesktopCompositing : public Desktop, public testing::WithParamInterface<bool>
{
protected:
    QString shot(const char *name) const
    {
        return shots
            + QStringLiteral("/%1-%2.png")
                  .arg(QLatin1String(name), GetParam() ? u"composited"_qs : u"not-composited"_qs);
    }
};

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopCompositing, testing::Bool(), Compositor::name);

TEST_F(Desktop, TheMainWindowMapsFocusedHidesOnCloseAndComesBackOnASecondStart)
{
    QProcess &first = start();
    const Window window = waitForMainWindow(first);
    ASSERT_NE(window, 0u) << "the main window never mapped";
    EXPECT_EQ(XDesktop::name(window), QStringLiteral("Carmadel"));
    EXPECT_EQ(XDesktop::geometry(window).size(), QSize(1100, 750));
    EXPECT_TRUE(QTest::qWaitFor([&] { return XDesktop::focusedWindow() == window; }, waitMs));

    // The window manager's close (Alt+F4 in openbox) only hides the window.
    XDesktop::key(QStringLiteral("alt+F4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !XDesktop::isViewable(window); }, waitMs));
    EXPECT_TRUE(waitForLog(QStringLiteral("WINDOW_CLOSED")));
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_TRUE(XDesktop::trayIcon(first.processId())) << "the tray icon went with the window";

    QProcess &second = start();
    ASSERT_TRUE(waitForExit(second));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return XDesktop::isViewable(window); }, waitMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return XDesktop::focusedWindow() == window; }, waitMs));
    EXPECT_EQ(XDesktop::geometry(window).size(), QSize(1100, 750));
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(Desktop, TheTrayIconsMenuListsTheEntriesOfTheCurrentScreen)
{
    struct Case
    {
        const char *screen;
        bool pairing; // a child computer waiting to be paired; else no mode chosen
        QStringList entries;
    };
    const Case cases[] = {
        {"welcome",
         false,
         {QStringLiteral("Not set up yet"), QStringLiteral("Check for updates..."), QStringLiteral("Open Carmadel"),
          QStringLiteral("Quit Carmadel")}},
        {"pairing",
         true,
         {QStringLiteral("Waiting for parents to pair"), QStringLiteral("Code 123456"),
          QStringLiteral("Check for updates..."), QStringLiteral("Open Carmadel"), QStringLiteral("Quit Carmadel")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.screen);
        FakeFamilyService service;
        if (c.pairing)
            childComputer(service, false);
        QProcess &app = start({QStringLiteral("--background")});
        std::optional<Window> icon;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (icon = XDesktop::trayIcon(app.processId())).has_value(); }, waitMs))
            << "no icon of the application in the tray host";
        if (c.pairing) {
            // The status is asked for once the code is there.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !service.requests(QStringLiteral("/api/v1/devices/pair/status")).isEmpty(); }, waitMs));
        }

        const QRect iconRect = XDesktop::geometry(*icon);
        XDesktop::click(iconRect.center());
        const QString shot = shots + QStringLiteral("/tray-menu-%1.png").arg(QLatin1String(c.screen));
        QString read;
        const bool listed = QTest::qWaitFor(
            [&] {
                for (const Window window : XDesktop::visibleWindows(app.processId())) {
                    if (window != *icon && XDesktop::screenshot(window, shot))
                        read = letters(XDesktop::readText(shot));
                }
                for (const QString &entry : c.entries) {
                    if (!read.contains(letters(entry)))
                        return false;
                }
                return true;
            },
            waitMs);
        EXPECT_TRUE(listed) << "the menu read: " << qPrintable(read);
        XDesktop::key(QStringLiteral("Escape"));
        app.terminate();
        ASSERT_TRUE(waitForExit(app));
    }
}

TEST_F(Desktop, ATrayHostThatStartsAfterTheApplicationGetsItsIcon)
{
    OwnDisplay display;
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";
    m_environment.insert(QStringLiteral("DISPLAY"), display.name());
    QProcess &app = start({QStringLiteral("--background")});
    ASSERT_TRUE(waitForLog(QStringLiteral("APP_START")));

    // A panel that is slow at login starts its tray once the application
    // already runs and found none.
    QProcess trayer;
    trayer.start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"),
                  QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                  QStringLiteral("32")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return XDesktop::trayIcon(app.processId()).has_value(); }, waitMs))
        << "no icon of the application in the tray host that started later";
    app.terminate();
    EXPECT_TRUE(waitForExit(app));
    trayer.terminate();
    trayer.waitForFinished(waitMs);
}

TEST_F(Desktop, ACancelledLogOutChangesNothingAndTheSessionsEndEndsTheAgentCleanly)
{
    XSessionManager manager;
    ASSERT_TRUE(manager.isListening()) << qPrintable(manager.error());
    FakeFamilyService service;
    childComputer(service, true);
    m_environment.insert(QStringLiteral("SESSION_MANAGER"), manager.address());
    QProcess &app = start();
    ASSERT_TRUE(waitForLog(QStringLiteral("CHILD_ACTIVE")));
    const Window window = waitForMainWindow(app);
    ASSERT_NE(window, 0u) << "the main window never mapped";

    // Every new client saves its state once: the application asks never to
    // be restarted by the session.
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.savesDone() == 1; }, waitMs)) << "no save at registration";
    EXPECT_EQ(manager.card8Property(SmRestartStyleHint), SmRestartNever);

    // Log Out, then Cancel in the desktop's dialog: the session manager asks
    // the application to save before the dialog and cancels afterwards.
    manager.saveYourself(SmSaveGlobal, true, SmInteractStyleAny);
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.savesDone() == 2; }, waitMs)) << "the save before the log-out";
    manager.shutdownCancelled();

    // Ctrl+Q on the managed computer is still refused. The keys are pressed
    // until the application answers: while a log-out is pending it takes no
    // input, and the cancel may reach it after the first press.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!logLines(QStringLiteral("APP_QUIT_BLOCKED")).isEmpty() || app.state() == QProcess::NotRunning)
                return true;
            XDesktop::key(QStringLiteral("ctrl+q"));
            return false;
        },
        waitMs));
    EXPECT_EQ(app.state(), QProcess::Running) << "a cancelled log-out let the child quit";
    EXPECT_TRUE(logLines(QStringLiteral("APP_EXIT")).isEmpty());

    // The session ends for real: the application ends the way every allowed
    // quit does.
    manager.die();
    ASSERT_TRUE(waitForExit(app));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(logLines(QStringLiteral("APP_EXIT")).size(), 1);
    EXPECT_EQ(logLines(QStringLiteral("CHILD_STOP")).size(), 1);
}

TEST_F(Desktop, APairingAndAStatusScreenAreCapturedToTheBuildFolder)
{
    struct Case
    {
        const char *file;
        bool pairs;
        const char *after; // the request that follows what the screen shows
    };
    for (const Case c : {Case{"pairing-screen.png", false, "/api/v1/devices/pair/status"},
                         Case{"status-screen.png", true, "/api/v1/devices/heartbeat"}}) {
        SCOPED_TRACE(c.file);
        FakeFamilyService service;
        childComputer(service, c.pairs);
        QProcess &app = start();
        const Window window = waitForMainWindow(app);
        ASSERT_NE(window, 0u) << "the main window never mapped";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service.requests(QString::fromLatin1(c.after)).isEmpty(); }, waitMs));
        const QString shot = shots + u'/' + QLatin1String(c.file);
        EXPECT_TRUE(XDesktop::screenshot(window, shot)) << qPrintable(shot);
        app.terminate();
        ASSERT_TRUE(waitForExit(app));
    }
}

// The parent console of a signed-in parent with a family of three devices,
// two waiting requests and some activity, as the family service sends them.
TEST_F(Desktop, AParentSignsInAndTheConsoleWithTheFamilyIsCapturedToTheBuildFolder)
{
    FakeFamilyService service;
    const QJsonObject user{{"displayName", "Mom"}, {"familyId", "fam_1"}};
    service.reply("POST", QStringLiteral("api/v1/auth/login"), 200,
                  {{"tokens", QJsonObject{{"accessToken", "a1"}, {"refreshToken", "r1"}}}, {"user", user}});
    service.reply("GET", QStringLiteral("api/v1/family"), 200,
                  {{"family", QJsonObject{{"familyName", "The Maplewoods"}, {"familyId", "fam_1"}}}});
    const auto device
        = [](const char *id, const char *name, const char *platform, bool online, const char *lock, int used) {
              return QJsonObject{{"device_id", id},
                                 {"device_name", name},
                                 {"platform", platform},
                                 {"liveOnline", online},
                                 {"lastSeenSecondsAgo", online ? 0 : 3 * 3600},
                                 {"lockState", lock},
                                 {"usageSecondsToday", used},
                                 {"usageReported", true},
                                 {"limitEnabled", true},
                                 {"managedAppCount", 4}};
          };
    service.reply("GET", QStringLiteral("api/v1/devices"), 200,
                  {{"devices",
                    QJsonArray{device("dev_laptop", "Minh's laptop", "Windows", true, "LOCKED", 5400),
                               device("dev_tablet", "Lan's tablet", "Android", true, "PAUSED", 2700),
                               device("dev_desktop", "Family desktop", "Linux", false, "UNLOCKED", 0)}}});
    service.reply("GET", QStringLiteral("api/v1/family/extra-time"), 200,
                  {{"requests",
                    QJsonArray{QJsonObject{{"requestId", "r1"},
                                           {"deviceId", "dev_tablet"},
                                           {"deviceName", "Lan's tablet"},
                                           {"requestedMinutes", 30}},
                               QJsonObject{{"requestId", "r2"},
                                           {"deviceId", "dev_laptop"},
                                           {"deviceName", "Minh's laptop"},
                                           {"requestedMinutes", 45}}}}});
    const QString earlier = QDateTime::currentDateTimeUtc().addSecs(-600).toString(u"yyyy-MM-dd HH:mm:ss"_qs);
    service.reply("GET", QStringLiteral("api/v1/commands/history"), 200,
                  {{"commands",
                    QJsonArray{QJsonObject{{"command_id", "h1"},
                                           {"type", "GRANT_EXTRA_TIME"},
                                           {"state", "APPLIED"},
                                           {"target_device_id", "dev_laptop"},
                                           {"created_at", earlier}}}}});
    m_environment.insert(QStringLiteral("CARMADEL_SERVER_URL"), service.baseUrl().toString());
    settings(QStringLiteral("Carmadel_AppMode=parent"));
    QProcess &app = start();
    const Window window = waitForMainWindow(app);
    ASSERT_NE(window, 0u) << "the main window never mapped";
    ASSERT_TRUE(QTest::qWaitFor([&] { return XDesktop::focusedWindow() == window; }, waitMs));

    // The sign-in form, by keyboard: it opens with the focus in the e-mail
    // field, the password field follows, and Return signs in.
    XDesktop::type(QStringLiteral("mom@example.com"));
    XDesktop::key(QStringLiteral("Tab"));
    XDesktop::type(QStringLiteral("secret"));
    XDesktop::key(QStringLiteral("Return"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return service.count("POST", QStringLiteral("api/v1/auth/login")) == 1; }, waitMs))
        << "the sign-in never reached the service";

    // The console has read the family's lists and its link is up. (The
    // service answers only while this test's event loop turns, so it is
    // awaited before the slow reading of the screen.)
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return service.count("GET", QStringLiteral("api/v1/family/extra-time")) >= 1
                && !service.clients().isEmpty();
        },
        waitMs))
        << "the console never loaded the requests or opened its link";
    const QString shot = shots + QStringLiteral("/parent-console.png");
    QString read;
    const bool shown = QTest::qWaitFor(
        [&] {
            if (!XDesktop::screenshot(window, shot))
                return false;
            read = letters(XDesktop::readText(shot));
            // Read down to the detail column's lower cards (a long line, which
            // the reading keeps whole): the picture is complete.
            return read.contains(u"themaplewoods"_qs) && read.contains(u"familydesktop"_qs)
                && read.contains(u"liveupdateson"_qs) && read.contains(u"changeitonthatdevice"_qs);
        },
        waitMs);
    QStringList asked;
    for (const RecordedRequest &request : service.requests())
        asked.append(QString::fromLatin1(request.method) + u' ' + request.path);
    EXPECT_TRUE(shown) << "the console read: " << qPrintable(read) << "\nrequests: " << qPrintable(asked.join(u", "));
    app.terminate();
    ASSERT_TRUE(waitForExit(app));
}

TEST_P(DesktopCompositing, ALockCommandNotifiesTheDaemonAndShowsAToastOverTheDesktopThatTakesNeitherFocusNorClicks)
{
    const Compositor compositor(GetParam());
    ASSERT_TRUE(compositor.isAsWanted());
    FakeFamilyService service;
    childComputer(service, true);
    // A limited app whose name the notification daemon could take for markup.
    const QString appName = QStringLiteral("Tom & <Jerry>");
    ASSERT_TRUE(startLimitedApp(QStringLiteral(WORKSPACE_TEST_APP), appName));

    UserWindow work;
    const Window focused = work.waitUntilFocused();
    ASSERT_NE(focused, 0u) << "the stand-in for the user's program never took the focus";

    QProcess &app = start({QStringLiteral("--background")});
    ASSERT_TRUE(waitUntilLinked(service)) << "the agent never became active with a realtime link";
    const QImage desktop = XDesktop::screen();
    ASSERT_FALSE(desktop.isNull());
    const qint64 earlier = XDesktop::lastNotification();
    pushLock(service);

    // The toast is drawn by a process the agent started, never by the agent.
    const QString title = QStringLiteral("Your parents turned on limits");
    Window toast = 0;
    qint64 drawer = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const Window window : XDesktop::visibleWindows(title)) {
                drawer = XDesktop::processOf(window);
                if (drawer != app.processId() && parentOf(drawer) == app.processId())
                    toast = window;
            }
            return toast != 0;
        },
        waitMs))
        << "no toast drawn by a process of the agent's";
    EXPECT_EQ(XDesktop::focusedWindow(), focused);
    const QRect card = XDesktop::geometry(toast);
    EXPECT_EQ(card.width(), 356);
    // The card over the desktop, which shows through its margin and corners.
    QImage shown;
    std::optional<ToastPicture> picture;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown = XDesktop::screen().copy(card);
            picture = ToastPicture::read(shown, desktop.copy(card));
            return picture && picture->showsTheCard();
        },
        waitMs))
        << "the toast's card never showed";
    shown.save(shot("toast"));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->clearChanges, 0) << "the toast hides the desktop around its card";

    XDesktop::click(card.center());
    EXPECT_TRUE(work.waitForPress(card.center())) << "the click on the toast did not reach the window below";
    EXPECT_EQ(XDesktop::focusedWindow(), focused);

    // The parent's notice once, and the closed app's notice with its name as
    // typed: this daemon reads bodies as markup, so it must get them escaped.
    const QString closedTitle = QStringLiteral("Break time");
    QList<QJsonObject> notices;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            notices = XDesktop::notifications(earlier);
            const auto titled = [&](const QString &summary) {
                return std::count_if(notices.cbegin(), notices.cend(), [&](const QJsonObject &notice) {
                    return notice.value(QStringLiteral("summary")).toString() == summary;
                });
            };
            return titled(title) == 1 && titled(closedTitle) == 1;
        },
        waitMs))
        << "the notification daemon did not get one lock notice and one closed-app notice: "
        << described(notices).constData();
    for (const QJsonObject &notice : notices) {
        const QString summary = notice.value(QStringLiteral("summary")).toString();
        const QString body = notice.value(QStringLiteral("body")).toString();
        EXPECT_EQ(notice.value(QStringLiteral("appname")).toString(), QStringLiteral("Carmadel"));
        if (summary == title) {
            EXPECT_EQ(body, QStringLiteral("Apps on the limited list will be closed."));
        } else if (summary == closedTitle) {
            EXPECT_EQ(body, QStringLiteral("Tom &amp; &lt;Jerry&gt; was closed by your parents' limits."));
        }
    }
    EXPECT_TRUE(limitedAppCloses());
    EXPECT_TRUE(QTest::qWaitFor([&] { return parentOf(drawer) != app.processId(); }, waitMs))
        << "the toast process stayed after its toast";
}

TEST_P(DesktopCompositing, TheMascotRisesOverTheDesktopTakesNoFocusAndLetsClicksBesideItThrough)
{
    const Compositor compositor(GetParam());
    ASSERT_TRUE(compositor.isAsWanted());
    UserWindow work;
    const Window focused = work.waitUntilFocused();
    ASSERT_NE(focused, 0u) << "the stand-in for the user's program never took the focus";
    const QImage desktop = XDesktop::screen();
    ASSERT_FALSE(desktop.isNull());

    QProcess &demo = start({QStringLiteral("--miruk-demo"), QStringLiteral("5")});
    Window panel = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QList<Window> windows = XDesktop::visibleWindows(demo.processId());
            panel = windows.isEmpty() ? 0 : windows.constFirst();
            return panel != 0 || demo.state() == QProcess::NotRunning;
        },
        waitMs));
    if (panel == 0 && demo.exitCode() == 1)
        GTEST_SKIP() << "this build has no mascot overlay: the demo job said it cannot show the mascot";
    EXPECT_EQ(XDesktop::focusedWindow(), focused);
    // The mascot rises into the panel from below its edge, then the bubble
    // fades in beside it: the picture is taken once both are there.
    const QRect area = XDesktop::geometry(panel);
    QImage shown;
    std::optional<MascotPanelPicture> picture;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            shown = XDesktop::screen().copy(area);
            picture = MascotPanelPicture::read(shown, desktop.copy(area));
            return picture && picture->showsRisenMascot(area.height());
        },
        waitMs))
        << "the mascot never stood in its panel with its bubble: the last picture shows "
        << (picture ? picture->described() : std::string("nothing"));
    shown.save(shot("mascot"));
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->showsTheDesktopAboveTheBubble())
        << "the panel hides the desktop where it draws nothing: " << picture->described();

    // The panel's corner is clear of the mascot and its speech bubble.
    const QPoint outside = area.topLeft() + QPoint(2, 2);
    XDesktop::click(outside);
    EXPECT_TRUE(work.waitForPress(outside)) << "a click beside the mascot did not reach the window below";
    EXPECT_EQ(XDesktop::focusedWindow(), focused);
}

// With no display at all (no DISPLAY, no WAYLAND_DISPLAY) the agent starts
// without windows and enforces the limits.
TEST_F(Desktop, WithoutAnyDisplayTheAgentStartsAndClosesALimitedApp)
{
    FakeFamilyService service;
    childComputer(service, true);
    ASSERT_TRUE(startLimitedApp(QStringLiteral(WORKSPACE_TEST_APP), QStringLiteral("Space Game")));
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        m_environment.remove(QString::fromLatin1(name));

    QProcess &app = start({QStringLiteral("--background")});
    ASSERT_TRUE(waitForLog(QStringLiteral("APP_START"))) << "the start ended with status " << app.exitCode();
    const QString platform = logLines(QStringLiteral("APP_PLATFORM")).value(0);
    EXPECT_TRUE(platform.contains(u"không có DISPLAY hay WAYLAND_DISPLAY; chạy bằng offscreen"))
        << qPrintable(platform);
    ASSERT_TRUE(waitUntilLinked(service)) << "the agent never became active with a realtime link";
    pushLock(service);
    EXPECT_TRUE(limitedAppCloses());
    EXPECT_EQ(app.state(), QProcess::Running);
}

// On a pure Wayland session (no X11) the application runs on Wayland: the
// compositor shows its main window, and the mascot plays.
TEST_F(Desktop, OnAWaylandCompositorTheApplicationRunsOnWaylandAndShowsItsWindowAndTheMascot)
{
    WaylandCompositor weston(path("runtime"));
    ASSERT_TRUE(weston.isReady()) << "weston did not start: " << qPrintable(weston.output());
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY"})
        m_environment.remove(QString::fromLatin1(name));
    m_environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QLatin1String(WaylandCompositor::socket));

    QProcess &app = start();
    ASSERT_TRUE(waitForLog(QStringLiteral("APP_START")));
    const QString platform = logLines(QStringLiteral("APP_PLATFORM")).value(0);
    EXPECT_TRUE(platform.contains(u"chạy bằng wayland")) << qPrintable(platform);
    // What the compositor shows, read off its screen.
    const auto shows = [&](const char *file, const QString &words) {
        const QString shot = shots + u'/' + QLatin1String(file);
        QString read;
        const bool shown = QTest::qWaitFor(
            [&] {
                read = weston.screen().save(shot) ? letters(XDesktop::readText(shot, 100)) : QString();
                return read.contains(letters(words));
            },
            waitMs);
        return shown ? testing::AssertionSuccess()
                     : testing::AssertionFailure() << "the screen read: " << qPrintable(read);
    };
    EXPECT_TRUE(shows("wayland-main-window.png", QStringLiteral("Welcome to Carmadel")));
    app.terminate();
    ASSERT_TRUE(waitForExit(app));

    QProcess &demo = start({QStringLiteral("--miruk-demo"), QStringLiteral("5")});
    EXPECT_TRUE(shows("wayland-mascot.png", QStringLiteral("Only 5 minutes left")));
    ASSERT_TRUE(waitForExit(demo));
    EXPECT_EQ(demo.exitCode(), 0) << "the mascot did not play on Wayland";
}

} // namespace
