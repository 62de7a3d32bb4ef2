#pragma once

#include "updatesettings.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QTextStream;
class UpdateTools;
struct UpdateOffer;

// The command-line jobs on a release archive named on the command line:
// verify it (and the copy inside) with a one-line verdict, or install it
// through the normal install path.
class UpdateJobs
{
public:
    using Install = std::function<QCoro::Task<>(UpdateOffer)>;

    UpdateJobs(UpdateSettings settings, const UpdateTools &tools, Install install,
               std::function<bool()> isManagedDevice);

    // Installs `archive` as `version`. Nothing once the install is done (the
    // relaunch then ends the process); on failure prints "UPDATE_TEST_FAIL: …"
    // and gives the exit status 1.
    QCoro::Task<std::optional<int>> installArchive(QString version, QString archive, QTextStream &out);
    // Prints "UPDATE_VERIFY_OK" and gives 0, or "UPDATE_VERIFY_FAIL: …" and 1.
    QCoro::Task<int> verifyArchive(QString archive, QString version, QString sha256, QString sizeText,
                                   QTextStream &out);

private:
    UpdateSettings m_settings;
    const UpdateTools &m_tools;
    Install m_install;
    std::function<bool()> m_isManagedDevice;
};
