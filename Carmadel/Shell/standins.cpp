#include "standins.h"

#include "server/apierror.h"
#include "server/appinfo.h"

namespace {
// What a parent console without a session answers to a call that needs one.
APIError noSession()
{
    return APIError{401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("no parent session")};
}
const QString noUpdates = QStringLiteral("this build cannot update itself");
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

QString NoUpdater::currentVersion() const
{
    return AppInfo::version();
}

QCoro::Task<Updater::Failure> NoUpdater::verifyPackage(QString, QString, QString, qint64)
{
    co_return noUpdates;
}

QCoro::Task<Updater::Failure> NoUpdater::installLocalPackage(QString, QString, std::function<void()>)
{
    co_return noUpdates;
}
