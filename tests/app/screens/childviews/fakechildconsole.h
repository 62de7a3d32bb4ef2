#pragma once

#include "Ports/childconsole.h"

#include <QStringList>

// The child agent and the application as the child screens see them: a
// status that the test sets and publishes, and a record of what the screens
// asked for.
class FakeChildConsole final : public ChildConsole
{
    Q_OBJECT

public:
    using ChildConsole::ChildConsole;

    Status status() const override { return current; }
    void askExtraTime(int minutes) override;
    void beginPairing() override;
    void chooseChild() override;
    void chooseParent() override;
    bool isManagedDevice() const override { return managed; }
    void changeModeAuthorized() override;
    void openParentMenu() override;

    // Takes `status` and announces it as the agent does: the phase first
    // when pairing began or ended.
    void publish(const Status &status);

    // A paired computer under a parent's lock, as its agent shows it before
    // its link to the family service is up, in the language in force now.
    static Status lockedByParent();
    // That computer waiting to be paired again, before the service gave it
    // a code.
    static Status waitingToPair();

    Status current;
    bool managed = false;
    QStringList calls;
};
