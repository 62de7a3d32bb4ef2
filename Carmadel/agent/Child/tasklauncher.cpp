/*
 * Writes the failure of a background task to the diagnostic log.
 */
#include "tasklauncher.h"

#include "base/diag.h"

void TaskLauncher::logFailure(const QString &what)
{
    Diag::log(QStringLiteral("TASK_FAILED"), QStringLiteral("việc chạy nền dừng vì lỗi: %1").arg(what));
}
