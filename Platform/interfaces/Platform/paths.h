#pragma once

#include <QString>

namespace Platform {

// Where the application keeps its files.
class Paths
{
public:
    virtual ~Paths() = default;
    // The application's data folder ("child_state.json", update staging).
    virtual QString appDataDir() const = 0;
    // The folder of the diagnostic log.
    virtual QString logsDir() const = 0;
};

} // namespace Platform
