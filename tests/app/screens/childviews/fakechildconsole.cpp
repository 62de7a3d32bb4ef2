/*
 * Records each request of the child screens as a short string in `calls`, in order, and hands out
 * the statuses that tests start from. Requests change no status: a test that wants an effect
 * publishes one itself.
 */
#include "fakechildconsole.h"

#include "texts/mactext.h"

void FakeChildConsole::askExtraTime(int minutes)
{
    calls.append(QStringLiteral("ask:%1").arg(minutes));
}

void FakeChildConsole::beginPairing()
{
    calls.append(QStringLiteral("beginPairing"));
}

void FakeChildConsole::chooseChild()
{
    calls.append(QStringLiteral("chooseChild"));
}

void FakeChildConsole::chooseParent()
{
    calls.append(QStringLiteral("chooseParent"));
}

void FakeChildConsole::changeModeAuthorized()
{
    calls.append(QStringLiteral("changeModeAuthorized"));
}

void FakeChildConsole::openParentMenu()
{
    calls.append(QStringLiteral("openParentMenu"));
}

void FakeChildConsole::publish(const Status &status)
{
    // Compared before `current` is overwritten; afterwards the two would always be equal and
    // phaseChanged() would never be sent.
    const bool phase = status.pairing != current.pairing;
    // Stored before the signals, because a listener that calls status() has to find the new one.
    current = status;
    if (phase)
        Q_EMIT phaseChanged();
    Q_EMIT changed();
}

ChildConsole::Status FakeChildConsole::lockedByParent()
{
    return {
        .childName = QStringLiteral("Mai"),
        .isLocked = true,
        .headline = MacText::t(QStringLiteral("child.head_manual")),
        .managedSummary = MacText::t(QStringLiteral("child.sum_default")),
        .askShow = ExtraAskRule::Show::button,
    };
}

ChildConsole::Status FakeChildConsole::waitingToPair()
{
    Status status = lockedByParent();
    status.askShow = ExtraAskRule::Show::hidden;
    status.pairing = true;
    return status;
}
