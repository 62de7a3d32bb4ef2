#pragma once

#include "updatesettings.h"

#include <QCoro/QCoroTask>
#include <QLatin1StringView>
#include <QString>

#include <functional>
#include <optional>

class UpdateTools;
struct UpdateOffer;

// The command-line jobs on a release archive named on the command line:
// verify it and the copy inside, or install it through the normal install
// path. Each gives the failure's text, or nothing.
class UpdateJobs
{
public:
    using Failure = std::optional<QString>;
    using Install = std::function<QCoro::Task<>(UpdateOffer)>;
    // The verification's work folders in the temporary folder.
    static constexpr QLatin1StringView workFolderPrefix{"verify-"};

    UpdateJobs(UpdateSettings settings, const UpdateTools &tools, Install install,
               std::function<bool()> isManagedDevice);

    // Checks the archive's size and digest, opens it in a fresh folder, checks
    // the copy inside against `version`, and removes the folder again.
    QCoro::Task<Failure> verifyPackage(QString path, QString version, QString sha256, qint64 size);
    // Refuses a version that is not newer (and any install on a managed child
    // computer), resolves a link to the file it names, takes that file's size
    // and digest, calls `starting`, then installs it; on success the relaunch
    // ends the process.
    QCoro::Task<Failure> installLocalPackage(QString path, QString version, std::function<void()> starting);

private:
    UpdateSettings m_settings;
    const UpdateTools &m_tools;
    Install m_install;
    std::function<bool()> m_isManagedDevice;
};
