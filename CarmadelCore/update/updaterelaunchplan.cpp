/*
 * Builds the hand-over script and picks the forced exit's status. The script asks systemctl about
 * the unit when it runs, so it needs no flag, whereas fallbackExitCode() relies on the caller's.
 */
#include "updaterelaunchplan.h"

namespace UpdateRelaunchPlan {

QString shellScript(bool /*agentEnabled*/)
{
    const QString unit = agentUnit;
    // The final exec replaces the shell, so no script process stays behind beside the new copy.
    return QStringLiteral("i=0; while kill -0 \"$1\" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.2; i=$((i+1)); done; ")
        + QStringLiteral("if systemctl --user -q is-enabled ") + unit
        + QStringLiteral(" 2>/dev/null; then systemctl --user stop ") + unit
        + QStringLiteral(" 2>/dev/null; sleep 0.5; systemctl --user start ") + unit
        + QStringLiteral(" 2>/dev/null && exit 0; fi; ") + QStringLiteral("exec \"$0/") + executable
        + QStringLiteral("\" --after-update </dev/null >/dev/null 2>&1");
}

int fallbackExitCode(bool agentEnabled)
{
    return agentEnabled ? 75 : 0;
}

} // namespace UpdateRelaunchPlan
