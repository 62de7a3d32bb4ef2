#include "childagent.h"

#include "fuzzsupport.h"

#include "base/settingskeys.h"

#include <QCoreApplication>

namespace Fuzz {

ChildAgent &ChildAgent::instance()
{
    initApplication();
    // Never destroyed: calls may still be on their way when the run ends.
    static ChildAgent *const agent = new ChildAgent;
    return *agent;
}

void ChildAgent::reset()
{
    store.reset();
    settings.remove(SettingsKeys::serverClockOffset);
    settings.setString(SettingsKeys::deviceId, QStringLiteral("dev_mac_fuzz"));
    settings.setString(SettingsKeys::familyId, QStringLiteral("fam_fuzz"));
    controller.loadStoredIdentity();
}

void ChildAgent::settle()
{
    for (int round = 0; round < 20; ++round)
        QCoreApplication::processEvents();
}

} // namespace Fuzz
