// A stand-in desktop app for the workspace tests: waits until it is ended.
//   --ignore-term          ignores the polite quit request
//   --note-term FILE       writes "term" to FILE on a polite quit request and runs on
//   --exec-on-usr1 PROGRAM runs PROGRAM in its place on SIGUSR1
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
        }
    }
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        pause();
}
