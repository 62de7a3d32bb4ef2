#pragma once

#include <QCollator>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

// The app inventory and the limited-app lists of one device, as the parent
// console shows and edits them.
struct ManagedAppsInfo
{
    struct App
    {
        // The identifier the device reported (a bundle identifier on a Mac).
        QString id;
        QString label;

        bool operator==(const App &) const = default;
    };

    // Sorted by label.
    QList<App> apps;
    QSet<QString> managed;
    QSet<QString> allowed;
    QSet<QString> blocked;
    // "BLOCKLIST" or "ALLOWLIST".
    QString mode = QStringLiteral("BLOCKLIST");
    // The device has reported its inventory.
    bool reported = false;
    // The device can report an inventory.
    bool supported = true;

    // Reads the reply of one device's apps; never fails. Apps are sorted by
    // label, ignoring case, as the current interface language orders them
    // (or `collator`), keeping the server's order among labels that compare
    // equal.
    static ManagedAppsInfo fromJson(const QJsonObject &json);
    static ManagedAppsInfo fromJson(const QJsonObject &json, const QCollator &collator);

    // Apps compare by their ids in order (labels do not count), and
    // `supported` does not count.
    bool operator==(const ManagedAppsInfo &other) const;
};
