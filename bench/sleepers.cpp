// Processes for the benchmarks to find in /proc.
//   bench_sleepers N   starts N sleeping children, says "ready", and when its
//                      input closes ends and reaps them all (none is left in
//                      /proc for the next measurement)
//   bench_sleepers N NAME   the same with N children that take the short name
//                      NAME and end at once: zombies until they are reaped
//   bench_sleepers     a stand-in app: says "ready", and on the polite quit
//                      request (SIGTERM) prints the moment it arrived on the
//                      monotonic clock, in nanoseconds, and ends
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void noteQuitRequest(int)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long nanoseconds = (unsigned long long)now.tv_sec * 1000000000ULL + (unsigned long long)now.tv_nsec;
    // Formatted by hand: only async-signal-safe calls in a handler.
    char text[32];
    char *end = text + sizeof text;
    char *digit = end;
    *--digit = '\n';
    do {
        *--digit = char('0' + nanoseconds % 10);
        nanoseconds /= 10;
    } while (nanoseconds > 0);
    [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, digit, size_t(end - digit));
    ::_exit(0);
}

void endAll(const std::vector<pid_t> &children)
{
    for (const pid_t child : children)
        ::kill(child, SIGKILL);
    for (const pid_t child : children)
        ::waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
    const long count = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
    const char *zombieName = argc > 2 ? argv[2] : nullptr;
    std::vector<pid_t> children;
    // Each sleeping child says it has started, so that "ready" finds them
    // settled, not still starting.
    int started[2] = {-1, -1};
    if (!zombieName && ::pipe(started) != 0) {
        std::perror("pipe");
        return 1;
    }
    for (long i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child == 0 && zombieName) {
            ::prctl(PR_SET_NAME, zombieName);
            ::_exit(0);
        }
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            [[maybe_unused]] const ssize_t said = ::write(started[1], "s", 1);
            for (;;)
                ::pause();
        }
        if (child < 0) {
            std::perror("fork");
            endAll(children);
            return 1;
        }
        children.push_back(child);
    }
    // Each zombie has ended once it can be waited for; it is left unreaped.
    for (const pid_t child : children) {
        siginfo_t info{};
        if (zombieName)
            ::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT);
    }
    for (long said = 0; !zombieName && said < count;) {
        char bytes[256];
        const ssize_t got = ::read(started[0], bytes, sizeof bytes);
        if (got <= 0)
            break;
        said += got;
    }
    if (count == 0)
        std::signal(SIGTERM, noteQuitRequest);
    std::puts("ready");
    std::fflush(stdout);
    if (count == 0) {
        for (;;)
            ::pause();
    }
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {}
    endAll(children);
    return 0;
}
