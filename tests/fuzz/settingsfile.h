#pragma once

#include "Platform/linux/qsettingssettings.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Fuzz {

// The settings file as the child may have edited it: the input's bytes
// written to a private file and opened with the application's own settings
// backend.
class SettingsFile
{
public:
    explicit SettingsFile(const QByteArray &contents);
    ~SettingsFile();

    Platform::QSettingsSettings &settings() { return *m_settings; }

private:
    QString m_path;
    std::unique_ptr<Platform::QSettingsSettings> m_settings;
};

} // namespace Fuzz
