#include "standins.h"

#include "server/apierror.h"

namespace {
// What a parent console without a session answers to a call that needs one.
APIError noSession()
{
    return APIError{401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("no parent session")};
}
} // namespace

QCoro::Task<ParentSide::Enrollment> NoParentConsole::selfEnroll()
{
    throw noSession();
    co_return {};
}

QCoro::Task<> NoParentConsole::verifyFamilyAccount(QString, QString)
{
    throw noSession();
    co_return;
}

QCoro::Task<> NoParentConsole::resetUserPin(QString, QString)
{
    throw noSession();
    co_return;
}

QCoro::Task<bool> NoParentConsole::verifyUserPin(QString)
{
    throw noSession();
    co_return false;
}
