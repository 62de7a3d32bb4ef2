#pragma once

#include "mirukstage.h"
#include "updater.h"

// What the application runs with while the updater and the mascot stage are
// not part of it: an updater that cannot update and a stage that cannot show
// the mascot.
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
