/*
 * Declares a settings store held in a mutex-guarded map.
 */
#pragma once

#include "Platform/settings.h"

#include <QMap>
#include <QMutex>

namespace Platform {

// User defaults in memory.
class FakeSettings final : public Settings
{
public:
    std::optional<QVariant> value(const QString &key) const override;
    void setValue(const QString &key, const QVariant &value) override;
    void remove(const QString &key) override;

    // Sorted ascending, since QMap keeps its keys in order.
    QStringList keys() const;

private:
    // Mutable so that the const readers can lock it too.
    mutable QMutex m_mutex;
    QMap<QString, QVariant> m_values;
};

} // namespace Platform
