#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class MirukOverlay;

namespace Platform {
class Scheduler;
class Timer;
}

// The command-line mascot demo: plays the reminder given some minutes before
// a break and reports when the process may end, half a second after the
// animation's full length whatever happens on screen meanwhile.
class MirukDemo final : public QObject
{
    Q_OBJECT
public:
    MirukDemo(MirukOverlay &overlay, Platform::Scheduler &scheduler, QObject *parent = nullptr);
    ~MirukDemo() override;

    // The minutes of the argument after the flag; 5 when there is none or it
    // is not a whole number.
    static int minutesFrom(const std::optional<QString> &argument);

    // Starts playing; `finished` follows with the exit code: 0 after the
    // animation, 1 at once when the overlay cannot be shown (its message is
    // then on standard error).
    void start(int minutes);

    static constexpr double endDelay = 0.5;
    static constexpr int defaultMinutes = 5;

Q_SIGNALS:
    void finished(int exitCode);

private:
    MirukOverlay &m_overlay;
    Platform::Scheduler &m_scheduler;
    std::unique_ptr<Platform::Timer> m_end;
};
