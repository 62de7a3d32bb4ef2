/*
 * Ends the process from a detached thread after a delay.
 */
#include "threadforcedexit.h"

#include "base/diag.h"

#include <QString>

#include <cstdlib>
#include <thread>

void ThreadForcedExit::arm(std::chrono::milliseconds delay, int status)
{
    std::thread([delay, status] {
        std::this_thread::sleep_for(delay);
        Diag::log(QStringLiteral("UPDATE_RELAUNCH_FALLBACK"),
                  QStringLiteral("tiến trình cũ chưa thoát sau 4 giây: tự thoát để chạy bản mới"));
        // _Exit() runs no destructors or exit handlers, so nothing later flushes the log.
        Diag::flush();
        std::_Exit(status);
    }).detach();
}
