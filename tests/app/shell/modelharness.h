#pragma once

#include "shellfakes.h"

#include "Shell/appmodel.h"
#include "Shell/loginitems.h"

#include "Platform/fake/fakelaunchagent.h"
#include "Platform/fake/fakesettings.h"
#include "Platform/fake/virtualtime.h"

#include <QStringList>

#include <memory>

// The application model over recorders of both sides, the fake service
// manager, in-memory settings and virtual time. The test prepares the stored
// state, then calls make().
class ModelHarness
{
public:
    ModelHarness();
    ~ModelHarness();

    // A child identity in the child agent (self-enrolled for a lent computer).
    void enrol(bool selfEnrolled = false, const QString &familyId = QStringLiteral("fam_1"));
    AppModel &make();
    // make(), then started and a first reconcile, as at the end of a launch;
    // the calls made so far are forgotten.
    AppModel &makeStarted();
    void forgetCalls();

    // The lines of the diagnostic log for an event word written since the
    // harness was made.
    QStringList newLogLines(const QString &event) const;

    Platform::VirtualTime time;
    Platform::FakeSettings settings;
    Platform::FakeLaunchAgent agent;
    FakeChildSide child;
    FakeParentSide parent;
    LoginItems loginItems;
    // The real parent console in place of the recorder, when a test makes one
    // before make(); it outlives the model.
    std::unique_ptr<ParentSide> console;
    std::unique_ptr<AppModel> model;

private:
    qsizetype m_logStart = 0;
};
