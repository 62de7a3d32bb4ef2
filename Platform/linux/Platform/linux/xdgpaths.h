#pragma once

#include "Platform/paths.h"

namespace Platform {

// $XDG_DATA_HOME/Carmadel and $XDG_STATE_HOME/Carmadel/Logs.
class XdgPaths final : public Paths
{
public:
    // The user's data folder: $XDG_DATA_HOME, or ~/.local/share.
    static QString dataHome();

    QString appDataDir() const override;
    QString logsDir() const override;
};

} // namespace Platform
