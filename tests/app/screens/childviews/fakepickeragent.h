#pragma once

#include "ChildViews/apppickermodel.h"

#include <memory>

// The child agent as the picker sees it, answering at once. The state and
// the commands are shared, so that the test keeps them once the picker owns
// the agent.
class FakePickerAgent final : public PickerAgent
{
public:
    ChildState state() const override { return *shared; }
    QCoro::Task<QList<Platform::InstalledApp>> installedApps() override { co_return apps; }
    QCoro::Task<bool> process(IncomingCommand command) override
    {
        commands->append(command);
        co_return applied;
    }

    std::shared_ptr<ChildState> shared = std::make_shared<ChildState>();
    QList<Platform::InstalledApp> apps;
    std::shared_ptr<QList<IncomingCommand>> commands = std::make_shared<QList<IncomingCommand>>();
    bool applied = true;
};
