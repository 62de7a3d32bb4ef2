#include "Platform/linux/linuxpoweroff.h"

#include <QDBusConnection>
#include <QSignalSpy>

#include <csignal>

#include <gtest/gtest.h>

TEST(LinuxPowerOff, TerminationAndHangUpSignalsBecomeOneEventEach)
{
    Platform::LinuxPowerOff powerOff(QDBusConnection::sessionBus());
    QSignalSpy requested(&powerOff, &Platform::PowerOff::terminationRequested);
    for (const int signal : {SIGTERM, SIGHUP}) {
        const qsizetype before = requested.size();
        ASSERT_EQ(::raise(signal), 0);
        ASSERT_TRUE(requested.size() > before || requested.wait(20'000)) << signal;
    }
    EXPECT_EQ(requested.size(), 2);
}
