#include "childcontroller.h"

// The device reports: sent once the exchanges with the service exist.

QCoro::Task<> ChildController::submitPermissionCheck()
{
    co_return;
}

QCoro::Task<> ChildController::uploadInventoryIfNeeded(bool force)
{
    Q_UNUSED(force);
    co_return;
}

QCoro::Task<> ChildController::refreshPinVerifiers(bool force)
{
    Q_UNUSED(force);
    co_return;
}

QCoro::Task<> ChildController::refreshExtraTimeInfo(bool force)
{
    Q_UNUSED(force);
    co_return;
}
