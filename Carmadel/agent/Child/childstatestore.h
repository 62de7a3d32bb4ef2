#pragma once

#include "rules/childstate.h"

#include <QString>

#include <optional>

namespace Platform {
class Paths;
class Settings;
}

// The child's enforcement state as "child_state.json" in the application's
// data folder. A file that cannot be read gives the defaults (with the
// schedule of earlier versions, when one is stored), and a file that cannot
// be written keeps what it held.
class ChildStateStore
{
public:
    ChildStateStore(Platform::Settings &settings, Platform::Paths &paths);

    // The file; computing it creates the data folder when it is missing.
    QString url() const;
    // An existing file that does not decode, or anything but a regular file
    // of at most 8 MiB there (a pipe, a device, a folder; never opened so
    // that it blocks), is moved aside to "child_state.json.corrupt" (or
    // ".corrupt-2" and so on, never over an earlier one) and logged before the
    // defaults are returned, so a later save cannot overwrite what it held.
    ChildState load() const;
    // Written whole and atomically (a new file that replaces the old one),
    // readable and writable by the owner only. The failure's description
    // when the file still holds what it held before.
    std::optional<QString> save(const ChildState &state) const;
    void reset() const;

private:
    ChildState legacyState() const;

    Platform::Settings &m_settings;
    Platform::Paths &m_paths;
};
