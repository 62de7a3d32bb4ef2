#pragma once

#include "mascot/mirukcue.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class MirukOverlay;

namespace Platform {
class AudioInput;
class Notifier;
}

// Hands a due reminder to the right channel: the mascot overlay, or a quiet
// notification while the microphone records (a call), when the overlay
// cannot be shown, or on a platform that shows no windows (no overlay given),
// where the notification is the reminder. Nothing while no screen can be seen.
class MirukDelivery final : public QObject
{
    Q_OBJECT
public:
    // `overlay` is null on a platform that shows no windows.
    MirukDelivery(Platform::AudioInput &audioInput, MirukOverlay *overlay, Platform::Notifier &notifier,
                  QObject *parent = nullptr);

    void deliver(const MirukCue &cue, bool screenAvailable);
    // Drops a reminder still waiting for the microphone probe and closes the
    // overlay.
    void stop();

    static QString notificationId(int milestone);

private:
    static QCoro::Task<> deliverWhenProbed(QPointer<MirukDelivery> self, MirukCue cue, quint64 generation);
    void show(const MirukCue &cue, bool microphoneInUse);
    void notify(const MirukCue &cue);

    Platform::AudioInput &m_audioInput;
    MirukOverlay *const m_overlay;
    Platform::Notifier &m_notifier;
    // Raised by stop(): a probe started before it delivers nothing.
    quint64 m_generation = 0;
};
