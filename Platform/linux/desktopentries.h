#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

// One application as its desktop entry describes it.
struct DesktopApp
{
    QString desktopId;  // "org.gnome.Calculator" for org.gnome.Calculator.desktop
    QString identifier; // the reverse-DNS id the family's lists use
    QString name;
    QString executable; // file name of the Exec program, without its folder
    bool hidden = false; // NoDisplay or Hidden
    bool operator==(const DesktopApp &) const = default;
};

// The desktop entries of the XDG data folders, and the rules that turn a Linux
// application id into the identifier the family's lists use.
class DesktopEntries
{
public:
    // Reads "applications/" below each data folder; earlier folders win.
    explicit DesktopEntries(const QStringList &dataDirs);
    // $XDG_DATA_HOME then $XDG_DATA_DIRS, as the XDG rules give them.
    static QStringList standardDataDirs();

    const QList<DesktopApp> &apps() const { return m_apps; }
    std::optional<DesktopApp> byDesktopId(const QString &desktopId) const;
    std::optional<DesktopApp> byExecutable(const QString &executable) const;

    // The identifier for a desktop-file or Flatpak id: well-known apps whose
    // Linux id differs are given the identifier the family's lists use.
    static QString identifierFor(const QString &desktopId);
    // The application id of a systemd unit of the form app-[launcher-]ID-RANDOM.scope
    // or app-[launcher-]ID[@RANDOM].service; nothing for any other unit.
    static std::optional<QString> desktopIdOfUnit(const QString &unit);
    // Components of the desktop itself (shell, panels, portals, settings,
    // screen locker, notification and polkit agents): never regular apps.
    static bool isDesktopComponent(const QString &desktopIdOrExecutable);

private:
    QList<DesktopApp> m_apps;
    QHash<QString, qsizetype> m_byDesktopId;
    QHash<QString, qsizetype> m_byExecutable;
};

} // namespace Platform
