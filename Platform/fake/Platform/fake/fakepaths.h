#pragma once

#include "Platform/paths.h"

#include <QTemporaryDir>

namespace Platform {

// Folders inside a temporary directory that is removed with the fake.
class FakePaths final : public Paths
{
public:
    FakePaths();
    QString appDataDir() const override;
    QString logsDir() const override;
    QString root() const { return m_root.path(); }

private:
    QTemporaryDir m_root;
};

} // namespace Platform
