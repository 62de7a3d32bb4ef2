#pragma once

#include "Platform/appcatalog.h"
#include "rules/childstate.h"
#include "rules/incomingcommand.h"

#include <QCoro/QCoroTask>
#include <QList>

// What the limited-apps picker asks of the child agent.
class PickerAgent
{
public:
    virtual ~PickerAgent() = default;

    virtual ChildState state() const = 0;
    // The installed apps that may be limited, scanned away from the main
    // thread.
    virtual QCoro::Task<QList<Platform::InstalledApp>> installedApps() = 0;
    // Applies the list's command made here; true once it was applied.
    virtual QCoro::Task<bool> process(IncomingCommand command) = 0;
};
