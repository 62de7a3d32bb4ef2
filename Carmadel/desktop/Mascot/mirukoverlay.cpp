/*
 * Plays a cue as a series of frames computed from elapsed time, not from a frame count, so a late
 * or missed tick shortens nothing and only skips poses. play() sets up the panel, the start time
 * and the repeating timer; each tick() asks elapsedMs() where the cue is and draws that pose, or
 * calls finish() at the end. A click adds skipped time to the same reckoning, so the goodbye needs
 * no path of its own.
 */
#include "mirukoverlay.h"

#include "Platform/motionpreference.h"
#include "base/clock.h"
#include "base/scheduler.h"
#include "mirukoverlaylayout.h"
#include "mirukpanel.h"
#include "texts/mactext.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

MirukOverlay::MirukOverlay(Clock &clock, Scheduler &scheduler, const Platform::MotionPreference &motion,
                           Platform::WindowShape &windowShape, QStringList imageLocations, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_motion(motion)
    , m_windowShape(windowShape)
    , m_imageLocations(std::move(imageLocations))
    , m_startedAt(clock.elapsed())
{
}

// Defined here, where MirukPanel and Timer are complete types; the header only declares them, and
// unique_ptr needs the full type to delete.
MirukOverlay::~MirukOverlay() = default;

QScreen *MirukOverlay::targetScreen()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QList<QRect> frames;
    for (const QScreen *screen : screens)
        frames.append(screen->geometry());
    // indexOf() gives -1 when there is no primary screen, which is passed on as no value.
    const qsizetype primary = screens.indexOf(QGuiApplication::primaryScreen());
    const std::optional<qsizetype> chosen = MirukOverlayLayout::targetScreen(
        frames, QCursor::pos(), primary >= 0 ? std::optional<qsizetype>(primary) : std::nullopt);
    return chosen ? screens[*chosen] : nullptr;
}

bool MirukOverlay::play(const MirukCue &cue)
{
    const std::optional<MirukPicture> image = MirukPicture::load(m_imageLocations);
    if (!image)
        return false;
    QScreen *screen = targetScreen();
    if (!screen)
        return false;
    // Only now is the cue on screen closed: the checks above can still return false, and must
    // leave it playing.
    finish();

    m_timeline = MirukTimeline(cue.sequence, reducedMotion());
    MirukScene scene(*image, screen->devicePixelRatio(), cue.title, cue.message);
    const QPoint origin = MirukOverlayLayout::panelOrigin(screen->availableGeometry(), scene.size());
    m_panel = std::make_unique<MirukPanel>(
        std::move(scene),
        MacText::t(QStringLiteral("miruk.a11y"),
                   {{QStringLiteral("a"), cue.title}, {QStringLiteral("b"), cue.message}}),
        m_windowShape);
    m_panel->setScreen(screen);
    m_panel->move(origin);
    connect(m_panel.get(), &MirukPanel::clicked, this, &MirukOverlay::requestDismiss);

    m_dismissRequested = false;
    m_startedAt = m_clock.elapsed();
    m_skippedMs = 0;
    // The first frame is set before the panel is shown, with the bubble still fully clear.
    m_panel->showFrame(m_timeline.pose(0), 0);
    m_panel->show();
    // The timer is ours: destroying it stops the frames.
    m_timer = m_scheduler.repeating(frameInterval, 0, [this] { tick(); });
    return true;
}

bool MirukOverlay::reducedMotion() const
{
    return m_motion.reduceMotion();
}

void MirukOverlay::finish()
{
    m_timer.reset();
    if (m_panel)
        m_panel->hide();
    m_panel.reset();
}

qint64 MirukOverlay::elapsedMs() const
{
    // At 1.2345 seconds this gives 1234, plus whatever a click skipped.
    return qint64(std::trunc((m_clock.elapsed() - m_startedAt) * 1000)) + m_skippedMs;
}

void MirukOverlay::requestDismiss()
{
    if (m_dismissRequested)
        return;
    m_dismissRequested = true;
    const qint64 target = MirukOverlayLayout::dismissTargetMs(m_timeline);
    const qint64 elapsed = elapsedMs();
    // With the goodbye at 9000 and a click at 2000, 7000 is added and the cue goes on from 9000. A
    // click after the goodbye has begun adds nothing, so time never runs backwards.
    if (elapsed < target)
        m_skippedMs += target - elapsed;
}

void MirukOverlay::tick()
{
    const qint64 elapsed = elapsedMs();
    if (elapsed >= m_timeline.totalMs) {
        // This destroys the timer whose callback is running, so nothing more is done after it.
        finish();
        return;
    }
    if (m_panel)
        m_panel->showFrame(m_timeline.pose(elapsed), MirukOverlayLayout::bubbleAlpha(m_timeline, elapsed));
}
