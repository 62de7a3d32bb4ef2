#pragma once

#include "Ports/mirukstage.h"
#include "mascot/mirukcue.h"
#include "mascot/miruktimeline.h"
#include "mirukpicture.h"

#include <QObject>

#include <memory>

class MirukPanel;
class QScreen;

class Clock;
class Scheduler;
class Timer;

namespace Platform {
class MotionPreference;
class WindowShape;
}

// The mascot overlay: plays one reminder cue at a time in a small floating
// panel at the bottom right of the screen under the pointer. The mascot's pose
// follows the cue's timeline at 60 frames a second; a click makes it say
// goodbye at once; at the end of the timeline the panel closes. The frame
// timer runs only while a cue plays. One shared instance, created by the
// composition root.
class MirukOverlay final : public QObject, public MirukStage
{
    Q_OBJECT
public:
    MirukOverlay(Clock &clock, Scheduler &scheduler, const Platform::MotionPreference &motion,
                 Platform::WindowShape &windowShape, QStringList imageLocations = MirukPicture::standardLocations(),
                 QObject *parent = nullptr);
    ~MirukOverlay() override;

    // Shows `cue`, closing one still playing. False when there is no mascot
    // picture or no screen; nothing changes then.
    bool play(const MirukCue &cue) override;
    // Read anew for every cue.
    bool reducedMotion() const override;
    // Closes the panel and stops the frame timer; harmless when idle.
    void finish();
    // Jumps to the goodbye, once per cue.
    void requestDismiss();
    // One frame.
    void tick();

    bool isPlaying() const { return m_panel != nullptr; }
    // The panel of the cue playing, or null.
    MirukPanel *panel() const { return m_panel.get(); }
    const MirukTimeline &timeline() const { return m_timeline; }
    // Milliseconds into the cue, as the next frame shows them.
    qint64 elapsedMs() const;

    static constexpr double frameInterval = 1.0 / 60;

private:
    static QScreen *targetScreen();

    Clock &m_clock;
    Scheduler &m_scheduler;
    const Platform::MotionPreference &m_motion;
    Platform::WindowShape &m_windowShape;
    const QStringList m_imageLocations;

    std::unique_ptr<MirukPanel> m_panel;
    std::unique_ptr<Timer> m_timer;
    // On the monotonic clock, in seconds.
    double m_startedAt = 0;
    // Milliseconds a click skipped: counted in whole milliseconds, so that the
    // next frame lands exactly on the goodbye.
    qint64 m_skippedMs = 0;
    MirukTimeline m_timeline{{}, false};
    bool m_dismissRequested = false;
};
