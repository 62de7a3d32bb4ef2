// The child agent alone, idle, for the idle measurements:
//   bench_agent SERVICE_URL   paired with the family service at that address
//                             and active; says "ready" once its link is up
#include "benchagent.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 2) {
        std::fputs("usage: bench_agent SERVICE_URL\n", stderr);
        return 2;
    }
    BenchAgent agent(QUrl(QString::fromLocal8Bit(argv[1])));
    if (!agent.start()) {
        std::fputs("the agent did not connect\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}
