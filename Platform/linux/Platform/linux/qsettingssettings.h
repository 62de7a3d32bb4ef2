#pragma once

#include "Platform/settings.h"

#include <QMutex>
#include <QSettings>

#include <optional>

namespace Platform {

class QSettingsSettings;

// The INI file of QSettingsSettings, telling its owner of every write it
// makes on its own (once per turn of the event loop after a change).
class QSettingsStore final : public QSettings
{
    Q_OBJECT
public:
    QSettingsStore(const QString &iniFile, QSettingsSettings &owner);

protected:
    bool event(QEvent *event) override;

private:
    QSettingsSettings &m_owner;
};

// User defaults in an INI file: by default $XDG_CONFIG_HOME/Carmadel/Carmadel.ini.
//
// A file that cannot be read or parsed, or anything but a regular file of at
// most 1 MiB (a pipe, a device, a folder; opened without blocking), is never
// read by QSettings nor written over: it is kept beside, as
// "<name>.unreadable" (or "<name>.unreadable-2" and so on), the diagnostic log
// names both (SETTINGS_UNREADABLE), and the settings start empty (in memory
// only when it cannot be moved). A write that fails (the folder cannot be written) keeps every value
// in memory and is logged once (SETTINGS_SAVE_FAILED).
class QSettingsSettings final : public Settings
{
public:
    QSettingsSettings();
    explicit QSettingsSettings(const QString &iniFile);

    std::optional<QVariant> value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;
    void sync() override;

    QString fileName() const;

private:
    friend class QSettingsStore;

    // Called with the mutex held after a write.
    void checkSaved();

    mutable QMutex m_mutex;
    std::optional<QSettingsStore> m_settings;
    bool m_saveFailureLogged = false;
};

} // namespace Platform
