/*
 * Picks the channel for a cue. With an overlay, deliver() starts a microphone probe and show()
 * runs when it answers, trying the overlay first and falling back to a notification; the
 * generation number lets stop() cancel that wait.
 */
#include "mirukdelivery.h"

#include "Platform/audioinput.h"
#include "Platform/notifier.h"
#include "mirukoverlay.h"

MirukDelivery::MirukDelivery(Platform::AudioInput &audioInput, MirukOverlay *overlay, Platform::Notifier &notifier,
                             QObject *parent)
    : QObject(parent)
    , m_audioInput(audioInput)
    , m_overlay(overlay)
    , m_notifier(notifier)
{
}

QString MirukDelivery::notificationId(int milestone)
{
    return QStringLiteral("miruk-") + QString::number(milestone);
}

void MirukDelivery::deliver(const MirukCue &cue, bool screenAvailable)
{
    // Already recorded as given: a reminder due while nobody can see the
    // screen is not shown later.
    if (!screenAvailable)
        return;
    // Without windows the microphone changes nothing: the notification is all.
    if (!m_overlay) {
        notify(cue);
        return;
    }
    deliverWhenProbed(QPointer(this), cue, m_generation);
}

// Static, with the cue held by value, because the coroutine outlives the call that started it:
// this object may be gone when the probe answers, so `self` is tested before any member is read.
QCoro::Task<> MirukDelivery::deliverWhenProbed(QPointer<MirukDelivery> self, MirukCue cue, quint64 generation)
{
    const bool microphoneInUse = co_await self->m_audioInput.captureInUse();
    if (!self || self->m_generation != generation)
        co_return;
    self->show(cue, microphoneInUse);
}

void MirukDelivery::show(const MirukCue &cue, bool microphoneInUse)
{
    // play() returns false without a picture or a screen, and the cue is then posted instead.
    if (!microphoneInUse && m_overlay->play(cue))
        return;
    notify(cue);
}

void MirukDelivery::notify(const MirukCue &cue)
{
    m_notifier.post(notificationId(cue.milestone), cue.title, cue.message, Platform::Notifier::Sound::none);
}

void MirukDelivery::stop()
{
    ++m_generation;
    if (m_overlay)
        m_overlay->finish();
}
