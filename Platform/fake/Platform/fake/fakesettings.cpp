/*
 * Keeps settings in a map, with every access under one mutex so that threads can share the object.
 * Readers get copies made while the lock is held.
 */
#include "fakesettings.h"

namespace Platform {

std::optional<QVariant> FakeSettings::value(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    const auto found = m_values.constFind(key);
    // A missing key gives nullopt, which differs from a key stored with an invalid QVariant.
    if (found == m_values.constEnd())
        return std::nullopt;
    return *found;
}

void FakeSettings::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&m_mutex);
    m_values.insert(key, value);
}

void FakeSettings::remove(const QString &key)
{
    QMutexLocker locker(&m_mutex);
    m_values.remove(key);
}

QStringList FakeSettings::keys() const
{
    QMutexLocker locker(&m_mutex);
    return m_values.keys();
}

} // namespace Platform
