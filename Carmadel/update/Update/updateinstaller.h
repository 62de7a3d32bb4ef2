#pragma once

#include "updatesettings.h"

#include "update/updateoffer.h"

#include <QCoro/QCoroTask>
#include <QLatin1StringView>
#include <QObject>
#include <QString>

#include <functional>

class QNetworkAccessManager;
class UpdateRelauncher;
class UpdateTools;
namespace Platform {
class Paths;
}

// Installs one offer: fetches the release archive (or copies a local one),
// proves its size and digest, opens it in a private work folder, proves the
// copy inside (signature, team, identifier, version), takes the install lock
// of the folder that holds the install target, refuses a version that is not
// newer than the one installed there now, stages a proven copy beside the
// target, keeps the copy it replaces in the previous slot, flushes the staged
// copy to disk, swaps it in, flushes the swap and hands over to the relaunch.
// Nothing unproven is ever moved into place or run; a second install into the
// same folder, from this process or another, with any data folder or
// account, is refused while one holds the lock; and the work folder and the
// staging copy never outlive the install.
class UpdateInstaller : public QObject
{
    Q_OBJECT
public:
    // The work folders in the temporary folder.
    static constexpr QLatin1StringView workFolderPrefix{"carmadel-update-"};

    UpdateInstaller(UpdateSettings settings, const UpdateTools &tools, QNetworkAccessManager &network,
                    Platform::Paths &paths, UpdateRelauncher &relauncher, QObject *parent = nullptr);

    // Returns once the new copy is in place and the relaunch is under way.
    // Throws UpdateFailure ("upd.replace_failed" at once while another
    // install runs); whatever the outcome, the work folder is gone and the
    // lock released when it returns.
    QCoro::Task<> install(UpdateOffer offer, std::function<void()> prepareQuit, std::function<void()> requestQuit);

    // The previous-version slot, its folder created.
    QString previousSlot() const;
    // Mends what an install that was killed left: finishes a replacement it
    // began, removes its staging folder beside the install target (only one
    // the updater marked as its own) and the work folders of this user that
    // no running update holds. Leaves the install target alone while another
    // install holds its lock.
    void finishInterrupted() const;

private:
    // Where an install goes.
    QString target() const;
    // Copies the target to the slot; false when the running copy lives there.
    QCoro::Task<bool> keepPrevious(QString target, QString slot);

    UpdateSettings m_settings;
    const UpdateTools &m_tools;
    QNetworkAccessManager &m_network;
    Platform::Paths &m_paths;
    UpdateRelauncher &m_relauncher;
};
