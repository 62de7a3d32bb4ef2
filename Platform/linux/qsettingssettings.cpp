#include "qsettingssettings.h"

namespace Platform {

namespace {
// INI files write a list of texts as a comma-separated line, which reads back
// as a plain text when the list has one element. Lists are therefore stored
// wrapped in a one-entry map, which QSettings keeps with its exact types.
const QString listWrapperKey = QStringLiteral("\x01list");

QVariant toStored(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return QVariantMap{{listWrapperKey, value.toList()}};
    return value;
}

QVariant fromStored(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        if (map.size() == 1 && map.contains(listWrapperKey))
            return map.value(listWrapperKey).toList();
    }
    return value;
}
}

QSettingsSettings::QSettingsSettings()
    : m_settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Carmadel"), QStringLiteral("Carmadel"))
{
}

QSettingsSettings::QSettingsSettings(const QString &iniFile) : m_settings(iniFile, QSettings::IniFormat) {}

std::optional<QVariant> QSettingsSettings::value(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    if (!m_settings.contains(key))
        return std::nullopt;
    return fromStored(m_settings.value(key));
}

void QSettingsSettings::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&m_mutex);
    m_settings.setValue(key, toStored(value));
}

void QSettingsSettings::remove(const QString &key)
{
    QMutexLocker locker(&m_mutex);
    m_settings.remove(key);
}

void QSettingsSettings::sync()
{
    QMutexLocker locker(&m_mutex);
    m_settings.sync();
}

QString QSettingsSettings::fileName() const
{
    QMutexLocker locker(&m_mutex);
    return m_settings.fileName();
}

} // namespace Platform
