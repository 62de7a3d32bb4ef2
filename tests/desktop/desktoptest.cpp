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

// What a picture of the mascot's panel shows. The panel is clear where
// nothing is drawn (its top-left corner always is); the mascot stands in the
// box at its right, and the speech bubble sits in the 256 pixels at its left.
struct MascotPanelPicture
{
    static constexpr int bubbleSide = 256;

    // The box around everything drawn on either side; empty when nothing is.
    QRect mascot;
    QRect bubble;
    // Pixels of the bubble's white card, and dark ones (its text) inside it.
    int bubbleCard = 0;
    int bubbleText = 0;

    static std::optional<MascotPanelPicture> read(const QString &file)
    {
        const QImage image = QImage(file).convertToFormat(QImage::Format_RGB32);
        if (image.isNull() || image.width() <= bubbleSide)
            return std::nullopt;
        const QRgb clear = image.pixel(0, 0);
        MascotPanelPicture picture;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                if (pixel == clear)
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

    // Risen: the whole mascot stands on the panel's bottom edge (170 pixels
    // tall at rest, a little less while it waves), and the bubble beside it
    // is fully opaque (its card pure white, no longer blended with the clear
    // panel) and holds text.
    bool showsRisenMascot(int panelHeight) const
    {
        return mascot.height() >= 160 && mascot.bottom() >= panelHeight - 8 && bubble.width() >= 200
            && bubble.height() >= 60 && bubbleCard * 2 >= bubble.width() * bubble.height() && bubbleText >= 200;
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
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("800x600x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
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

    // The main window of the process once it is mapped: its one visible
    // window at least as large as the window's minimum size.
    static Window waitForMainWindow(const QProcess &process)
    {
        return waitForWindow(process.processId(),
                             [](Window window) { return XDesktop::geometry(window).width() >= 820; });
    }
};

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
    trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                            QStringLiteral("right"), QStringLiteral("--widthtype"),
                                            QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("32")});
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
    const auto device = [](const char *id, const char *name, const char *platform, bool online, const char *lock,
                           int used) {
        return QJsonObject{{"device_id", id},       {"device_name", name},     {"platform", platform},
                           {"liveOnline", online},  {"lastSeenSecondsAgo", online ? 0 : 3 * 3600},
                           {"lockState", lock},     {"usageSecondsToday", used}, {"usageReported", true},
                           {"limitEnabled", true}, {"managedAppCount", 4}};
    };
    service.reply("GET", QStringLiteral("api/v1/devices"), 200,
                  {{"devices", QJsonArray{device("dev_laptop", "Minh's laptop", "Windows", true, "LOCKED", 5400),
                                          device("dev_tablet", "Lan's tablet", "Android", true, "PAUSED", 2700),
                                          device("dev_desktop", "Family desktop", "Linux", false, "UNLOCKED", 0)}}});
    service.reply("GET", QStringLiteral("api/v1/family/extra-time"), 200,
                  {{"requests", QJsonArray{QJsonObject{{"requestId", "r1"}, {"deviceId", "dev_tablet"},
                                                       {"deviceName", "Lan's tablet"}, {"requestedMinutes", 30}},
                                           QJsonObject{{"requestId", "r2"}, {"deviceId", "dev_laptop"},
                                                       {"deviceName", "Minh's laptop"}, {"requestedMinutes", 45}}}}});
    const QString earlier = QDateTime::currentDateTimeUtc().addSecs(-600).toString(u"yyyy-MM-dd HH:mm:ss"_qs);
    service.reply("GET", QStringLiteral("api/v1/commands/history"), 200,
                  {{"commands", QJsonArray{QJsonObject{{"command_id", "h1"}, {"type", "GRANT_EXTRA_TIME"},
                                                       {"state", "APPLIED"}, {"target_device_id", "dev_laptop"},
                                                       {"created_at", earlier}}}}});
    m_environment.insert(QStringLiteral("CARMADEL_SERVER_URL"), service.baseUrl().toString());
    settings(QStringLiteral("Carmadel_AppMode=parent"));
    QProcess &app = start();
    const Window window = waitForMainWindow(app);
    ASSERT_NE(window, 0u) << "the main window never mapped";
    ASSERT_TRUE(QTest::qWaitFor([&] { return XDesktop::focusedWindow() == window; }, waitMs));

    // The sign-in form, by keyboard: the window gives the focus to the guide
    // pill, the language pill follows, then the e-mail and password fields;
    // past the eye and the reset link comes the sign-in button.
    XDesktop::key(QStringLiteral("Tab"));
    XDesktop::key(QStringLiteral("Tab"));
    XDesktop::type(QStringLiteral("mom@example.com"));
    XDesktop::key(QStringLiteral("Tab"));
    XDesktop::type(QStringLiteral("secret"));
    for (int i = 0; i < 3; ++i)
        XDesktop::key(QStringLiteral("Tab"));
    XDesktop::key(QStringLiteral("space"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service.count("POST", QStringLiteral("api/v1/auth/login")) == 1; },
                                waitMs))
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

TEST_F(Desktop, ALockCommandNotifiesTheDaemonAndShowsAToastThatTakesNeitherFocusNorClicks)
{
    FakeFamilyService service;
    childComputer(service, true);
    // A limited app, by its identifier on the default list, whose name the
    // notification daemon could take for markup.
    const QString appName = QStringLiteral("Tom & <Jerry>");
    QDir(path("data")).mkpath(QStringLiteral("applications"));
    QFile entry(path("data") + QStringLiteral("/applications/org.videolan.vlc.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\n")
                    .arg(appName, QStringLiteral(WORKSPACE_TEST_APP))
                    .toUtf8());
    entry.close();
    QProcess limited;
    limited.start(QStringLiteral(WORKSPACE_TEST_APP));
    ASSERT_TRUE(limited.waitForReadyRead(waitMs));

    UserWindow work;
    const Window focused = work.waitUntilFocused();
    ASSERT_NE(focused, 0u) << "the stand-in for the user's program never took the focus";

    QProcess &app = start({QStringLiteral("--background")});
    ASSERT_TRUE(waitForLog(QStringLiteral("CHILD_ACTIVE")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service.clients().isEmpty(); }, waitMs)) << "no realtime link";
    service.push(
        {{"type", "EXECUTE_COMMAND"},
         {"command", QJsonObject{{"commandId", "cmd_lock"}, {"type", "LOCK_APP"}, {"payload", QJsonObject{}}}}});

    const QString title = QStringLiteral("Your parents turned on limits");
    const Window toast = waitForWindow(app.processId(), [&](Window window) { return XDesktop::name(window) == title; });
    ASSERT_NE(toast, 0u) << "no toast";
    EXPECT_EQ(XDesktop::focusedWindow(), focused);
    XDesktop::screenshot(toast, shots + QStringLiteral("/toast.png"));
    const QRect card = XDesktop::geometry(toast);
    EXPECT_EQ(card.width(), 356);
    XDesktop::click(card.center());
    EXPECT_TRUE(work.waitForPress(card.center())) << "the click on the toast did not reach the window below";
    EXPECT_EQ(XDesktop::focusedWindow(), focused);

    // The parent's notice once, and the closed app's notice with its name as
    // typed: this daemon reads bodies as markup, so it must get them escaped.
    const QString closedTitle = QStringLiteral("Break time");
    QList<QJsonObject> notices;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            notices = XDesktop::notifications();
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return limited.state() == QProcess::NotRunning; }, waitMs));
}

TEST_F(Desktop, TheMascotRisesTakesNoFocusAndLetsClicksBesideItThrough)
{
    UserWindow work;
    const Window focused = work.waitUntilFocused();
    ASSERT_NE(focused, 0u) << "the stand-in for the user's program never took the focus";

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
    const QString shot = shots + QStringLiteral("/mascot.png");
    const int panelHeight = XDesktop::geometry(panel).height();
    std::optional<MascotPanelPicture> picture;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            picture = XDesktop::screenshot(panel, shot) ? MascotPanelPicture::read(shot) : std::nullopt;
            return picture && picture->showsRisenMascot(panelHeight);
        },
        waitMs))
        << "the mascot never stood in its panel with its bubble: the last picture shows "
        << (picture ? picture->described() : std::string("nothing"));

    // The panel's corner is clear of the mascot and its speech bubble.
    const QPoint outside = XDesktop::geometry(panel).topLeft() + QPoint(2, 2);
    XDesktop::click(outside);
    EXPECT_TRUE(work.waitForPress(outside)) << "a click beside the mascot did not reach the window below";
    EXPECT_EQ(XDesktop::focusedWindow(), focused);
}

} // namespace
