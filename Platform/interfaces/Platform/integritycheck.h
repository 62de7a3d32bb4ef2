#pragma once

#include <QCoro/QCoroTask>
#include <QStringList>

namespace Platform {

// What changes how this agent runs from outside it, as far as a program
// running as the user can see: code loaded into it that its program does not
// load, a service definition other than the one it wrote, folders other than
// the user's own. An agent that finds any cannot vouch that it enforces
// anything, whatever it believes it does.
class IntegrityCheck
{
public:
    virtual ~IntegrityCheck() = default;

    // One line for each thing found, for the diagnostic log; empty when
    // nothing was. Never fails: what cannot be looked at is left out.
    virtual QCoro::Task<QStringList> findings() = 0;
};

} // namespace Platform
