#pragma once

#include "app/agent/child/childplatformfakes.h"

#include "Child/childcontroller.h"
#include "Child/childstatestore.h"
#include "Ports/childshellhooks.h"
#include "Ports/mirukreminders.h"

namespace Fuzz {

// A child agent on the Platform fakes and virtual time, for the targets that
// feed the agent's own entry points. Its service address has a scheme no
// network backend serves, so the calls that follow (acknowledgements,
// heartbeats, policy fetches) fail at once as offline instead of reaching a
// network. One lives for the whole run: calls still on their way when an
// input ends finish during the next one.
struct ChildAgent : ChildPlatformFakes
{
    // The one agent of the run, made on first use.
    static ChildAgent &instance();

    // Starts an input from the same stored identity and a fresh state.
    void reset();
    // Lets the calls that followed an input run to their failure.
    static void settle();

    ChildShellHooks shell;
    MirukReminders miruk;
    ChildController controller{collaborators(shell, miruk, QUrl(QStringLiteral("fuzz://family.invalid/")))};
    ChildStateStore store{settings, paths};
};

} // namespace Fuzz
