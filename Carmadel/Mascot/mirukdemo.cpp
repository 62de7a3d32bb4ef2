/*
 * Plays one cue on the overlay and uses a scheduler timer to announce the exit code.
 */
#include "mirukdemo.h"

#include "Mascot/mirukoverlay.h"
#include "base/scheduler.h"
#include "mascot/mirukcue.h"

#include <cstdio>

MirukDemo::MirukDemo(MirukOverlay &overlay, Platform::Scheduler &scheduler, QObject *parent)
    : QObject(parent), m_overlay(overlay), m_scheduler(scheduler)
{
}

MirukDemo::~MirukDemo() = default;

int MirukDemo::minutesFrom(const std::optional<QString> &argument)
{
    bool ok = false;
    const int minutes = argument ? argument->toInt(&ok, 10) : 0;
    // "12" gives 12, while "abc" or a missing argument gives 5.
    return ok ? minutes : defaultMinutes;
}

void MirukDemo::start(int minutes)
{
    const MirukCue cue = MirukCue::macLocalized(minutes, qint64(minutes) * 60);
    if (!m_overlay.play(cue)) {
        std::fputs("Không hiện được Miruk\n", stderr);
        std::fflush(stderr);
        // Even a failure is reported through a timer, not from inside start.
        m_end = m_scheduler.singleShot(0, 0, [this] { Q_EMIT finished(1); });
        return;
    }
    // Milliseconds become seconds: 4000 ms waits 4 + 0.5 = 4.5.
    const double length = double(m_overlay.timeline().totalMs) / 1000;
    m_end = m_scheduler.singleShot(length + endDelay, 0, [this] { Q_EMIT finished(0); });
}
