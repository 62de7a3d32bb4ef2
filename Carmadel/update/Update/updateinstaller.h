#pragma once

#include "updatesettings.h"

#include "update/updateoffer.h"

#include <QCoro/QCoroTask>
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
public:
    UpdateInstaller(UpdateSettings settings, const UpdateTools &tools, QNetworkAccessManager &network,
                    Platform::Paths &paths, UpdateRelauncher &relauncher, QObject *parent = nullptr);

    // Returns once the new copy is in place and the relaunch is under way.
    // Throws UpdateFailure ("upd.replace_failed" at once while another
    // install runs); whatever the outcome, the work folder is gone and the
    // lock released when it returns.
    QCoro::Task<> install(UpdateOffer offer, std::function<void()> prepareQuit, std::function<void()> requestQuit);

    // The previous-version slot, its folder created.
    QString previousSlot() const;
    // Mends what an install that was killed left at the install target: a
    // swap stopped between its two renames, a staging copy. Does nothing
    // while another install holds the lock.
    void finishInterrupted() const;

private:
    // Where an install goes.
    QString target() const;
    // Moves the staging copy to the target, keeping what was there in the slot.
    QCoro::Task<bool> replace(QString target, QString staging, QString slot);

    UpdateSettings m_settings;
    const UpdateTools &m_tools;
    QNetworkAccessManager &m_network;
    Platform::Paths &m_paths;
    UpdateRelauncher &m_relauncher;
};
