// A stand-in desktop app for the workspace tests: waits until it is ended.
//   --ignore-term          ignores the polite quit request
//   --note-term FILE       writes "term" to FILE on a polite quit request and runs on
//   --exec-on-usr1 PROGRAM runs PROGRAM in its place on SIGUSR1
//   --zombies N NAME       leaves N ended children named NAME unreaped (zombies)
//                          until its input closes, then reaps them and ends
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
const char *noteFile = nullptr;
const char *nextProgram = nullptr;

void noteTerm(int)
{
    const int fd = ::open(noteFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, "term\n", 5);
        ::close(fd);
    }
}

void execNext(int)
{
    char *const arguments[] = {const_cast<char *>(nextProgram), nullptr};
    ::execv(nextProgram, arguments);
}

int leaveZombies(long count, const char *name)
{
    std::vector<pid_t> children;
    for (long i = 0; i < count; ++i) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::prctl(PR_SET_NAME, name);
            ::_exit(0);
        }
        if (child > 0)
            children.push_back(child);
    }
    // Each has ended once it can be waited for; it stays a zombie.
    for (const pid_t child : children) {
        siginfo_t info{};
        ::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT);
    }
    std::puts("ready");
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    for (const pid_t child : children)
        ::waitpid(child, nullptr, 0);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ignore-term") == 0) {
            std::signal(SIGTERM, SIG_IGN);
        } else if (std::strcmp(argv[i], "--note-term") == 0 && i + 1 < argc) {
            noteFile = argv[++i];
            std::signal(SIGTERM, noteTerm);
        } else if (std::strcmp(argv[i], "--exec-on-usr1") == 0 && i + 1 < argc) {
            nextProgram = argv[++i];
            std::signal(SIGUSR1, execNext);
        } else if (std::strcmp(argv[i], "--zombies") == 0 && i + 2 < argc) {
            return leaveZombies(std::strtol(argv[i + 1], nullptr, 10), argv[i + 2]);
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        pause();
}
