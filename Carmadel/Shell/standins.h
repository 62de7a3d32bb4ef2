#pragma once

#include "mirukstage.h"
#include "parentside.h"
#include "updater.h"

// What the application runs with while the parent console, the updater and
// the mascot overlay are not part of it: a console without a session, an
// updater that cannot update and a stage that cannot show the mascot.
class NoParentConsole final : public ParentSide
{
    Q_OBJECT
public:
    using ParentSide::ParentSide;

    bool hasSession() const override { return false; }
    bool signedIn() const override { return false; }
    std::optional<QString> accessToken() const override { return std::nullopt; }
    void setBanner(std::optional<QString>) override {}
    void restoreSessionOnLaunch() override {}
    void start() override {}
    void pauseSync() override {}
    void logout() override {}
    void setUIVisible(bool) override {}
    QCoro::Task<SessionCheck> checkSession(std::optional<QString>) override { co_return SessionCheck::rejected; }
    QCoro::Task<Enrollment> selfEnroll() override;
    QCoro::Task<> verifyFamilyAccount(QString, QString) override;
    QCoro::Task<> resetUserPin(QString, QString) override;
    QCoro::Task<bool> verifyUserPin(QString) override;
};

class NoUpdater final : public Updater
{
public:
    QString currentVersion() const override;
    QCoro::Task<Failure> verifyPackage(QString, QString, QString, qint64) override;
    QCoro::Task<Failure> installLocalPackage(QString, QString, std::function<void()>) override;
    void checkInteractively() override {}
    void startPeriodicChecks() override {}
};

class NoMirukStage final : public MirukStage
{
public:
    bool play(const MirukCue &) override { return false; }
    bool reducedMotion() const override { return false; }
};
