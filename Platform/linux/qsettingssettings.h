/*
 * Reads and writes settings through one QSettings object. Each method takes the same mutex first,
 * so calls may come from several threads.
 */
#pragma once

#include "Platform/settings.h"

#include <QMutex>
#include <QSettings>

namespace Platform {

// User defaults in an INI file: by default $XDG_CONFIG_HOME/Carmadel/Carmadel.conf.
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
    // Mutable so that the const readers can lock it too.
    mutable QMutex m_mutex;
    QSettings m_settings;
};

} // namespace Platform
