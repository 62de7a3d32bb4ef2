#pragma once

#include "updater.h"

// What the application runs with while the updater is not part of it: an
// updater that cannot update.
class NoUpdater final : public Updater
{
public:
    QString currentVersion() const override;
    QCoro::Task<Failure> verifyPackage(QString, QString, QString, qint64) override;
    QCoro::Task<Failure> installLocalPackage(QString, QString, std::function<void()>) override;
    void checkInteractively() override {}
    void startPeriodicChecks() override {}
};
