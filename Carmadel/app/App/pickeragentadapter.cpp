#include "pickeragentadapter.h"

#include "Child/childcontroller.h"

PickerAgentAdapter::PickerAgentAdapter(ChildController &child)
    : m_child(child)
{
}

ChildState PickerAgentAdapter::state() const
{
    return m_child.published().state();
}

QCoro::Task<QList<Platform::InstalledApp>> PickerAgentAdapter::installedApps()
{
    co_return co_await m_child.installedApps();
}

// The agent outlives the picker: nothing of this object is used once the
// command runs.
QCoro::Task<bool> PickerAgentAdapter::process(IncomingCommand command)
{
    const ChildController::CommandResult result
        = co_await m_child.process(std::move(command), QStringLiteral("tại máy"));
    co_return result.state == u"APPLIED";
}
