#pragma once

#include <QLatin1StringView>
#include <QString>

// How the application hands over to a freshly installed copy: a one-line
// /bin/sh script that outlives the process, and the status of the forced exit
// that ends the process when the ordinary quit has not.
//
// The script is run as `/bin/sh -c SCRIPT INSTALL_DIR PID`, so $0 is the
// install folder and $1 the old process's id. It waits until that process is
// gone (100 probes, 0.2 s apart), then, when the launch agent's user unit is
// enabled, stops it and starts it again so that it runs the new copy; when the
// unit is not enabled or does not start, it runs the new executable with
// "--after-update".
namespace UpdateRelaunchPlan {

inline constexpr QLatin1StringView agentLabel{"com.carmadel.mac.agent"};
// The systemd user unit of the launch agent.
inline constexpr QLatin1StringView agentUnit{"com.carmadel.mac.agent.service"};
// The executable inside an install folder.
inline constexpr QLatin1StringView executable{"bin/carmadel"};

// The same text for both values of the flag.
QString shellScript(bool agentEnabled);
// 75 with the agent enabled (so its unit restarts the process), else 0.
int fallbackExitCode(bool agentEnabled);

} // namespace UpdateRelaunchPlan
