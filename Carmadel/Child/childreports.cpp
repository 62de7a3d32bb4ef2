#include "childcontroller.h"

// Placeholders until this computer reports its permissions, inventory, PIN
// verifiers and extra-time information: each returns at once.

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
