// A stand-in desktop app for the workspace tests: waits until it is ended.
//   --ignore-term          ignores the polite quit request
//   --note-term FILE       writes "term" to FILE on a polite quit request and runs on
//   --exec-on-usr1 PROGRAM runs PROGRAM in its place on SIGUSR1
//   --zombies N NAME       leaves N ended children named NAME unreaped (zombies)
//                          until its input closes, then reaps them and ends
//   --connect ENDPOINT     connects to a Unix socket ("/path", "@abstract") or
//                          over TCP ("127.0.0.1:PORT") as a display client does
//   --late                 connects only on SIGUSR2 (opens its window late)
//   --load LIBRARY         loads LIBRARY (dlopen) just before it connects
//   --relay PATH           listens on the Unix socket PATH and accepts whoever
//                          connects, as a relay of the display it connects to
//   --end-first-thread     runs on in a second thread once its first has ended
#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
const char *noteFile = nullptr;
const char *nextProgram = nullptr;
const char *endpoint = nullptr;
const char *relayPath = nullptr;
const char *library = nullptr;

void connectToEndpoint()
{
    if (library)
        ::dlopen(library, RTLD_NOW);
    const char *colon = std::strrchr(endpoint, ':');
    if (endpoint[0] != '/' && endpoint[0] != '@' && colon) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(std::atoi(colon + 1)));
        char host[64] = {};
        std::memcpy(host, endpoint, std::min(sizeof host - 1, size_t(colon - endpoint)));
        ::inet_pton(AF_INET, host, &address.sin_addr);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
            ::close(fd);
        return;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t length = std::min(std::strlen(endpoint), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path, endpoint, length);
    if (endpoint[0] == '@')
        address.sun_path[0] = '\0';
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Without a connection the display counts no client, which the test sees.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + length))
        != 0)
        ::close(fd);
}

void relay()
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, relayPath, sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // A relay that cannot listen accepts nothing (rather than failing to, on and on).
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    std::thread([fd] {
        for (;;)
            ::accept(fd, nullptr, nullptr);
    }).detach();
}

void *runOn(void *)
{
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        pause();
    return nullptr;
}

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
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {}
    for (const pid_t child : children)
        ::waitpid(child, nullptr, 0);
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    bool late = false;
    bool endFirstThread = false;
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
        } else if (std::strcmp(argv[i], "--connect") == 0 && i + 1 < argc) {
            endpoint = argv[++i];
        } else if (std::strcmp(argv[i], "--late") == 0) {
            late = true;
        } else if (std::strcmp(argv[i], "--load") == 0 && i + 1 < argc) {
            library = argv[++i];
        } else if (std::strcmp(argv[i], "--relay") == 0 && i + 1 < argc) {
            relayPath = argv[++i];
        } else if (std::strcmp(argv[i], "--end-first-thread") == 0) {
            endFirstThread = true;
        }
    }
    if (relayPath)
        relay();
    // Waited for once it is ready, in this thread: loading a library is no
    // work for a signal handler.
    sigset_t lateSignal;
    sigemptyset(&lateSignal);
    sigaddset(&lateSignal, SIGUSR2);
    if (endpoint && late)
        ::pthread_sigmask(SIG_BLOCK, &lateSignal, nullptr);
    else if (endpoint)
        connectToEndpoint();
    if (endFirstThread) {
        pthread_t thread;
        ::pthread_create(&thread, nullptr, runOn, nullptr);
        ::pthread_exit(nullptr);
    }
    std::puts("ready");
    std::fflush(stdout);
    int signal = 0;
    if (endpoint && late && ::sigwait(&lateSignal, &signal) == 0)
        connectToEndpoint();
    for (;;)
        pause();
}
