// Processes for the benchmarks to find in /proc.
//   bench_sleepers N   starts N sleeping children, says "ready", and ends
//                      them all when its input closes
//   bench_sleepers     sleeps until a signal ends it (a stand-in app)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    for (long i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            for (;;)
                ::pause();
        }
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    if (count == 0) {
        for (;;)
            ::pause();
    }
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
