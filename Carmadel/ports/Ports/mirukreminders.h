#pragma once

#include <QJsonObject>

#include <functional>

struct ChildState;

// The mascot reminders before a break, as the child agent drives them. The
// mascot's scheduler plugs in its own; the default does nothing.
class MirukReminders
{
public:
    virtual ~MirukReminders() = default;

    // Looks at the next break of `state` and shows a reminder that is due.
    // Stops its own timer first and does nothing more unless `active`. When
    // it wants to look again it calls `tick` later, on the main thread.
    virtual void evaluate(const ChildState &state, bool active, bool screenAvailable, std::function<void()> tick)
    {
        Q_UNUSED(state);
        Q_UNUSED(active);
        Q_UNUSED(screenAvailable);
        Q_UNUSED(tick);
    }
    // Takes the "reminderSettings" of a policy object, when it holds some.
    virtual void updateSettings(const QJsonObject &policy) { Q_UNUSED(policy); }
    // Stops its timer and closes the mascot overlay when one is shown.
    virtual void stop() {}
};
