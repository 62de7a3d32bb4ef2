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
// copy inside (signature, team, identifier, version), stages a proven copy
// beside the install target, keeps the copy it replaces in the previous slot,
// swaps the new copy in and hands over to the relaunch. Nothing unproven is
// ever moved into place or run.
class UpdateInstaller : public QObject
{
public:
    UpdateInstaller(UpdateSettings settings, const UpdateTools &tools, QNetworkAccessManager &network,
                    Platform::Paths &paths, UpdateRelauncher &relauncher, QObject *parent = nullptr);

    // Returns once the new copy is in place and the relaunch is under way.
    // Throws UpdateFailure; whatever the outcome, the work folder is gone
    // when it returns.
    QCoro::Task<> install(UpdateOffer offer, std::function<void()> prepareQuit, std::function<void()> requestQuit);

    // The previous-version slot, its folder created.
    QString previousSlot() const;

private:
    // Moves the staging copy to the target, keeping what was there in the slot.
    QCoro::Task<bool> replace(QString target, QString staging, QString slot);

    UpdateSettings m_settings;
    const UpdateTools &m_tools;
    QNetworkAccessManager &m_network;
    Platform::Paths &m_paths;
    UpdateRelauncher &m_relauncher;
};
