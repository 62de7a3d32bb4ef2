#pragma once

#include <QString>
#include <QtGlobal>

// Whether the child's status screen offers the ask-for-more-time control,
// and in which form.
namespace ExtraAskRule {

// During a temporary allowance the child may ask only when less than this
// many seconds of it remain.
inline constexpr qint64 thresholdSeconds = 300;

enum class Show {
    hidden,    // no control
    button,    // the ask button
    pending,   // a request waits for the parent's answer
    usedToday, // no further request is possible today
};

struct Input
{
    bool paired = false;
    // The child status screen is the one shown.
    bool childScreen = false;
    // The lock type of an extra-time request ("TEMP_ALLOWED", "MANUAL", …).
    QString lockType = {};
    // Seconds remaining of the current state.
    qint64 remainingSeconds = 0;
    // An extra-time request is waiting for an answer.
    bool pending = false;
    // The server allows another request today.
    bool canRequestToday = false;
};

Show decide(const Input &input);

} // namespace ExtraAskRule
