#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace Platform {

// The user defaults: typed values under "Carmadel_…" keys (see settingskeys.h).
// Safe to use from any thread. Readers of a missing key or of a value that
// does not convert give nothing, or the type's empty value.
class Settings
{
public:
    virtual ~Settings() = default;

    virtual std::optional<QVariant> value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &value) = 0;
    virtual void remove(const QString &key) = 0;
    // Writes what was set to disk now, for a value another process reads
    // right away. Stores without a disk do nothing.
    virtual void sync() {}

    bool contains(const QString &key) const { return value(key).has_value(); }

    std::optional<QString> string(const QString &key) const;
    // false when missing.
    bool boolean(const QString &key) const;
    // 0 when missing.
    double number(const QString &key) const;
    qint64 integer(const QString &key) const;
    std::optional<QVariantMap> dictionary(const QString &key) const;
    std::optional<QByteArray> data(const QString &key) const;
    std::optional<QVariantList> list(const QString &key) const;
    std::optional<QStringList> stringList(const QString &key) const;

    void setString(const QString &key, const QString &value) { setValue(key, value); }
    void setBoolean(const QString &key, bool value) { setValue(key, value); }
    void setNumber(const QString &key, double value) { setValue(key, value); }
    void setInteger(const QString &key, qint64 value) { setValue(key, value); }
    void setDictionary(const QString &key, const QVariantMap &value) { setValue(key, value); }
    void setData(const QString &key, const QByteArray &value) { setValue(key, value); }
    void setList(const QString &key, const QVariantList &value) { setValue(key, value); }
    void setStringList(const QString &key, const QStringList &value) { setValue(key, value); }
};

} // namespace Platform
