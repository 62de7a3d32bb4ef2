#pragma once

#include "Ports/pickeragent.h"

class ChildController;

// The child agent of this computer as the limited-apps picker uses it.
class PickerAgentAdapter final : public PickerAgent
{
public:
    explicit PickerAgentAdapter(ChildController &child);

    ChildState state() const override;
    QCoro::Task<QList<Platform::InstalledApp>> installedApps() override;
    QCoro::Task<bool> process(IncomingCommand command) override;

private:
    ChildController &m_child;
};
