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

// Installs one offer: takes the install lock, fetches the release archive (or
// copies a local one), proves its size and digest, opens it in a private work
// folder, proves the copy inside (signature, team, identifier, version),
// stages a proven copy beside the install target, keeps the copy it replaces
// in the previous slot, flushes the staged copy to disk, swaps it in, flushes
// the swap and hands over to the relaunch. Nothing unproven is ever moved into
// place or run, and a second install, in this process or another, is refused
// while one runs.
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

private:
    // The file whose lock makes one install at a time.
    QString lockFile() const;
    // Moves the staging copy to the target, keeping what was there in the slot.
    QCoro::Task<bool> replace(QString target, QString staging, QString slot);

    UpdateSettings m_settings;
    const UpdateTools &m_tools;
    QNetworkAccessManager &m_network;
    Platform::Paths &m_paths;
    UpdateRelauncher &m_relauncher;
};
