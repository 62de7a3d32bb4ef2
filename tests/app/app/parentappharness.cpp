/*
 * Builds the application model over the parent console, and takes both down in order so that a
 * test can play a second launch.
 */
#include "parentappharness.h"

ParentAppHarness::ParentAppHarness()
    : loginItems(agent, settings, RunningCopy{QStringLiteral("/opt/carmadel"), true}, QStringLiteral("1.0.0"),
                 QStringLiteral("1"))
{
}

AppModel &ParentAppHarness::makeApp()
{
    make();
    model = std::make_unique<AppModel>(AppModel::Collaborators{settings, time, time, child, *controller, loginItems});
    return *model;
}

AppModel &ParentAppHarness::relaunch()
{
    // The model was built over *controller, so it goes before the controller does.
    model.reset();
    controller->stop();
    settle();
    controller.reset();
    return makeApp();
}
