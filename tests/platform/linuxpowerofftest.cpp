/*
 * Raises real signals in the test process and plays logind on a private bus, then checks what
 * LinuxPowerOff emits for each. Termination and hang-up end in terminationRequested, a shutdown in
 * announced or withdrawn. A Unix signal is handled inside raise(), but its event may need a turn
 * of the event loop, so the tests wait on spies.
 */
#include "Platform/linux/linuxpoweroff.h"
#include "privatebus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <unistd.h>
#include <utility>

#include <gtest/gtest.h>

// Each names the signal and its sender, here this very process.
TEST(LinuxPowerOff, TerminationAndHangUpSignalsBecomeOneEventEach)
{
    // Must exist before the first raise(): by default SIGTERM and SIGHUP end the process, and the
    // test run with it.
    Platform::LinuxPowerOff powerOff(QDBusConnection::sessionBus());
    QSignalSpy requested(&powerOff, &Platform::PowerOff::terminationRequested);
    for (const auto &[signal, name] : {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"}}) {
        // For SIGHUP this is 1, so the event SIGTERM left cannot pass for the second one.
        const qsizetype before = requested.size();
        ASSERT_EQ(::raise(signal), 0);
        // wait() sees only what is emitted after it begins, so an event already in is looked for
        // first.
        ASSERT_TRUE(requested.size() > before || requested.wait(20'000)) << signal;
        EXPECT_EQ(requested.constLast().constFirst().toString(),
                  QStringLiteral("tín hiệu %1 từ tiến trình %2 (%3), uid %4")
                      .arg(QLatin1String(name))
                      .arg(QCoreApplication::applicationPid())
                      .arg(QCoreApplication::applicationFilePath())
                      .arg(::getuid()));
    }
    EXPECT_EQ(requested.size(), 2);
}

TEST(LinuxPowerOff, TheSignalHandlerLeavesErrnoAsItFoundIt)
{
    Platform::LinuxPowerOff powerOff(QDBusConnection::sessionBus());
    QSignalSpy requested(&powerOff, &Platform::PowerOff::terminationRequested);
    for (const int signal : {SIGTERM, SIGHUP}) {
        // Enough signals in a row to fill the handler's pipe, so that its
        // writes fail as well.
        for (int i = 0; i < 5000; ++i) {
            // Set anew each round, to a value that a write to a full pipe does not give.
            errno = EDOM;
            ASSERT_EQ(::raise(signal), 0);
            ASSERT_EQ(errno, EDOM) << "signal " << signal << ", raised " << i + 1 << " times";
        }
        // The full pipe still reaches the application as an event.
        requested.clear();
        ASSERT_TRUE(requested.wait(20'000)) << signal;
    }
}

TEST(LinuxPowerOff, LogindAnnouncesAndWithdrawsAShutdown)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    QDBusConnection logind = bus.connect(QStringLiteral("logind"));
    ASSERT_TRUE(logind.registerService(QStringLiteral("org.freedesktop.login1")));
    Platform::LinuxPowerOff powerOff(bus.connect(QStringLiteral("agent")));
    QSignalSpy announced(&powerOff, &Platform::PowerOff::announced);
    QSignalSpy withdrawn(&powerOff, &Platform::PowerOff::withdrawn);

    const auto prepareForShutdown = [&](bool starting) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForShutdown"));
        signal << starting;
        logind.send(signal);
    };
    // Sent again until it arrives: the first may come before the subscription
    // has learnt who owns logind's name.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Each poll sends one more, so announced may hold several; only its being non-empty is
            // checked.
            prepareForShutdown(true);
            return !announced.isEmpty();
        },
        20'000));
    EXPECT_TRUE(withdrawn.isEmpty());
    // Once is enough here: an announcement got through, so the subscription stands.
    prepareForShutdown(false);
    ASSERT_TRUE(withdrawn.wait(20'000));
}
