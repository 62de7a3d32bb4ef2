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
    bool hasExited() const;
    bool signal(int signal) const;

private:
    explicit Pidfd(int fd) : m_fd(fd) {}
    int m_fd = -1;
};

// The processes of one app that was asked to quit: those pinned when it was
// asked, and any further ones `members` finds (the processes that joined its
// unit since). It has terminated when none of them runs.
class PidfdGroup final : public AppProcess
{
public:
    using Members = std::function<std::vector<Pidfd>()>;
    explicit PidfdGroup(std::vector<Pidfd> pinned, Members members = {});

    // Sends the polite quit to every process; false when none could be reached.
    bool requestQuit();
    bool hasTerminated() const override;
    void forceTerminate() override;

private:
    std::vector<Pidfd> m_pinned;
    Members m_members;
};

} // namespace Platform
