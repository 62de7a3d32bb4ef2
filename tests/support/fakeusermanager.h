#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QVariantMap>

// The user's systemd manager with one unit, for a connection that serves it
// as "org.freedesktop.systemd1" at "/org/freedesktop/systemd1" (sub-paths
// included). It loads `unitName` with the Unit properties in `unit`, tells
// every unit file enabled and takes every other call without doing anything.
class FakeUserManager : public QDBusVirtualObject
{
    Q_OBJECT

public:
    static constexpr const char *unitObject = "/org/freedesktop/systemd1/unit/agent";

    QString unitName;
    QVariantMap unit;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString member = message.member();
        QDBusMessage reply = message.createReply();
        if (member == QLatin1String("LoadUnit")) {
            reply = message.arguments().value(0) == unitName
                ? message.createReply(QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(unitObject))))
                : message.createErrorReply(QStringLiteral("org.freedesktop.systemd1.NoSuchUnit"), member);
        } else if (member == QLatin1String("GetAll") && message.path() == QLatin1String(unitObject)) {
            reply = message.createReply(QVariant::fromValue(unit));
        } else if (member == QLatin1String("GetUnitFileState")) {
            reply = message.createReply(QStringLiteral("enabled"));
        }
        return QDBusConnection(connection).send(reply);
    }
};
