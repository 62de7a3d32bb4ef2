/*
 * Reports the application's own version and answers both package requests with one fixed failure
 * text; the callback given for an installation is never run.
 */
#include "standins.h"

#include "server/appinfo.h"

namespace {
const QString noUpdates = QStringLiteral("this build cannot update itself");
} // namespace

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
