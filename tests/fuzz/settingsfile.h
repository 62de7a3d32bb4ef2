#pragma once

#include "Platform/linux/qsettingssettings.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Fuzz {

// The settings file as the child may have edited it: the input's bytes
// written to a private file and opened with the application's own settings
// backend. reopen() reads what the agent wrote back.
class SettingsFile
{
public:
    explicit SettingsFile(const QByteArray &contents);
    ~SettingsFile();

    Platform::QSettingsSettings &settings() { return *m_settings; }
    // Writes what was changed and opens the file anew.
    Platform::QSettingsSettings &reopen();

private:
    QString m_path;
    std::unique_ptr<Platform::QSettingsSettings> m_settings;
};

} // namespace Fuzz
