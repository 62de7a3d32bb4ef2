#pragma once

#include "texts/desktoplang.h"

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
    // Name[<locale>] by its locale key ("vi", "pt_BR", "sr@latin").
    QHash<QString, QString> localizedNames;
    QString executable;    // file name of the Exec program, without its folder
    QString tryExecutable; // file name of the TryExec program
    QString windowClass;   // StartupWMClass
    bool hidden = false;   // NoDisplay or Hidden
    bool operator==(const DesktopApp &) const = default;

    // The name for a locale such as "vi_VN" or "sr_RS@latin", matched by the
    // XDG rules: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang, then
    // the plain Name. An encoding in the locale (".UTF-8") is ignored.
    QString nameFor(const QString &locale) const;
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
    // The locale whose names an interface language shows ("vi_VN", "zh_TW").
    static QString localeOf(DesktopLang language);

    const QList<DesktopApp> &apps() const { return m_apps; }
    std::optional<DesktopApp> byDesktopId(const QString &desktopId) const;
    // The entry that runs this program: by Exec or TryExec, else by
    // StartupWMClass (ignoring case). Visible entries come first.
    std::optional<DesktopApp> byExecutable(const QString &executable) const;
    // The "applications/" folders (and their subfolders) the entries came
    // from, and the data folders that have none yet: where a change means the
    // entries must be read again.
    QStringList watchedFolders() const { return m_folders; }

    // The identifier for a desktop-file or Flatpak id: well-known apps whose
    // Linux id differs are given the identifier the family's lists use.
    static QString identifierFor(const QString &desktopId);
    // The application id of a systemd unit of the form app-[launcher-]ID-RANDOM.scope
    // or app-[launcher-]ID[@RANDOM].service; nothing for any other unit.
    static std::optional<QString> desktopIdOfUnit(const QString &unit);
    // A service the user manager started from an autostart entry
    // (app-…@autostart.service): a helper of the session, never an app.
    static bool isAutostartUnit(const QString &unit);
    // Components of the desktop itself (shell, panels, portals, settings,
    // screen locker, notification and polkit agents, input methods,
    // accessibility, keyring and wallet): never regular apps.
    static bool isDesktopComponent(const QString &desktopIdOrExecutable);

private:
    QList<DesktopApp> m_apps;
    QHash<QString, qsizetype> m_byDesktopId;
    QHash<QString, qsizetype> m_byExecutable;
    QHash<QString, qsizetype> m_byWindowClass;
    QStringList m_folders;
};

} // namespace Platform
