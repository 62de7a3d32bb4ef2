#pragma once

#include "rules/childstate.h"

#include <QString>

namespace Platform {
class Paths;
class Settings;
}

// The child's enforcement state as "child_state.json" in the application's
// data folder. Never fails towards its caller: a file that cannot be read
// gives the defaults (with the schedule of earlier versions, when one is
// stored), and a file that cannot be written keeps what it held.
class ChildStateStore
{
public:
    ChildStateStore(Platform::Settings &settings, Platform::Paths &paths);

    // The file; computing it creates the data folder when it is missing.
    QString url() const;
    // An existing file that does not decode is moved aside to
    // "child_state.json.corrupt" (and logged) before the defaults are
    // returned, so a later save cannot overwrite what it held.
    ChildState load() const;
    // Written whole and atomically, readable and writable by the owner only.
    void save(const ChildState &state) const;
    void reset() const;

private:
    ChildState legacyState() const;

    Platform::Settings &m_settings;
    Platform::Paths &m_paths;
};
