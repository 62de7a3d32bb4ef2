// The child agent alone, idle, for the idle measurements:
//   bench_agent SERVICE_URL [DATA_DIR]
//       paired with the family service at that address and active; says
//       "ready" once its link is up. The desktop entries of DATA_DIR join the
//       standard ones.
#include "benchagent.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 2) {
        std::fputs("usage: bench_agent SERVICE_URL [DATA_DIR]\n", stderr);
        return 2;
    }
    QStringList dataDirs = Platform::DesktopEntries::standardDataDirs();
    if (argc > 2)
        dataDirs.append(QString::fromLocal8Bit(argv[2]));
    BenchAgent agent(QUrl(QString::fromLocal8Bit(argv[1])), dataDirs);
    if (!agent.start()) {
        std::fputs("the agent did not connect\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);
    return application.exec();
}
