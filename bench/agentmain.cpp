// The child agent alone, idle, for the idle measurements:
//   bench_agent free      paired and active, not limited
//   bench_agent limited   locked by the parent, watching for launches
#include "benchagent.h"

#include <QApplication>
#include <QSignalSpy>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const bool limited = argc > 1 && std::strcmp(argv[1], "limited") == 0;
    BenchAgent agent;
    if (!agent.start()) {
        std::fputs("the agent did not connect\n", stderr);
        return 1;
    }
    if (limited) {
        QSignalSpy received(&agent.service, &FakeFamilyService::requestReceived);
        agent.pushLock();
        // The lock is acknowledged once it is in force.
        while (agent.service.requests(QStringLiteral("/api/v1/commands/ack")).isEmpty()) {
            if (!received.wait(30'000))
                return 1;
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}
