#pragma once

#include "Platform/workspace.h"

#include <functional>
#include <vector>

namespace Platform {

// A process pinned by a pidfd: once it has ended, its pid may pass to another
// process, but nothing sent through this descriptor reaches that one.
class Pidfd
{
public:
    static Pidfd open(qint64 pid);
    Pidfd() = default;
    Pidfd(Pidfd &&other) noexcept;
    Pidfd &operator=(Pidfd &&other) noexcept;
    ~Pidfd();

    bool isValid() const { return m_fd >= 0; }
    // The descriptor, for a poll of many at once.
    int descriptor() const { return m_fd; }
    bool hasExited() const;
    bool signal(int signal) const;

    // Whether it is the first process of a PID namespace below this one (its
    // init) without a handler for the polite quit request: the kernel drops
    // every signal such a process has no handler for, but the kill. False
    // once it has ended.
    bool dropsQuit() const;

private:
    Pidfd(int fd, qint64 pid)
        : m_fd(fd)
        , m_pid(pid)
    {
    }
    int m_fd = -1;
    qint64 m_pid = 0;
};

// The processes of one app that was asked to quit: those pinned when it was
// asked, and any further ones `members` finds (the processes that joined its
// unit since). It has terminated when none of them runs.
class PidfdGroup final : public AppProcess
{
public:
    using Members = std::function<std::vector<Pidfd>()>;
    explicit PidfdGroup(std::vector<Pidfd> pinned, Members members = {});

    // Sends the polite quit to every process; false when none could be
    // reached. The init of a PID namespace never gets a signal it has no
    // handler for (but the kill): one that would not get the request is
    // killed at once, whatever runs below it (a game can keep a process of
    // its own beside it to win the grace).
    bool requestQuit();
    bool hasTerminated() const override;
    void forceTerminate() override;

private:
    std::vector<Pidfd> m_pinned;
    Members m_members;
};

} // namespace Platform
