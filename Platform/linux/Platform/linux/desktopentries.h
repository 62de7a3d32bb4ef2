#pragma once

#include "texts/desktoplang.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace Platform {

class ProgramFiles;

// One application as its desktop entry describes it.
struct DesktopApp
{
    QString desktopId;  // "org.gnome.Calculator" for org.gnome.Calculator.desktop
    QString identifier; // the reverse-DNS id the family's lists use
    QString name;
    // Name[<locale>] by its locale key ("vi", "pt_BR", "sr@latin"); read
    // from an entry, only the keys the interface languages can show.
    QHash<QString, QString> localizedNames;
    // Paths of the programs it runs (Exec, TryExec, its D-Bus service), every
    // link resolved; launchers such as shells and flatpak are left out.
    QStringList programs;
    // The file its Exec line hands the program (the script an interpreter
    // runs, the game a runtime loads), "~/" taken as the home folder; empty
    // when it names none. Such an entry is only what a process whose own
    // command line names that file claims to be.
    QString script;
    bool hidden = false;   // NoDisplay or Hidden
    bool terminal = false; // runs inside a terminal (Terminal=true)
    // A session helper the system starts itself (from its autostart folder or
    // as a D-Bus service), not an app of the menu.
    bool helper = false;
    bool operator==(const DesktopApp &) const = default;

    // The name for a locale such as "vi_VN" or "sr_RS@latin", matched by the
    // XDG rules: lang_COUNTRY@MODIFIER, lang_COUNTRY, lang@MODIFIER, lang, then
    // the plain Name. An encoding in the locale (".UTF-8") is ignored.
    QString nameFor(const QString &locale) const;
    // The Name[<locale>] keys that name an app for `locale`, best first.
    static QStringList nameKeysFor(const QString &locale);
};

// Where desktop entries are read from. Only an administrator can change the
// system's folders; the user's own folders (and any the environment names)
// may add apps, never rename or hide the system's.
struct DesktopFolders
{
    // Data folders holding "applications/" and "dbus-1/services/", earliest first.
    QStringList system;
    QStringList user;
    // The system's autostart folders.
    QStringList autostart;

    DesktopFolders(QStringList systemDataDirs, QStringList userDataDirs = {}, QStringList autostartDirs = {});
    // /usr/local/share, /usr/share and Flatpak's system exports, whatever
    // $XDG_DATA_DIRS says; the user's $XDG_DATA_HOME, their Flatpak exports and
    // other folders of $XDG_DATA_DIRS; /etc/xdg/autostart. The system's
    // folders lie below `root` when one is given.
    static DesktopFolders standard(const QString &root = {});
};

// The desktop entries of a computer: the system's, which say what a program
// is, and the user's, which only add apps.
class DesktopEntries
{
public:
    DesktopEntries(const DesktopFolders &folders, const ProgramFiles &files);
    // The system's fixed data folders.
    static QStringList standardDataDirs();
    // The locale whose names an interface language shows ("vi_VN", "zh_TW").
    static QString localeOf(DesktopLang language);

    // The installed apps: every system entry, then the user's entries for ids
    // the system has none of.
    QList<DesktopApp> apps() const;
    std::optional<DesktopApp> systemEntry(const QString &desktopId) const;
    // The system's entry of that id, else the user's: what names an app a
    // unit or launcher names.
    std::optional<DesktopApp> anyEntry(const QString &desktopId) const;
    // The system's entries (and helpers) that run the program at this path,
    // visible apps first.
    QList<DesktopApp> systemEntriesRunning(const QString &path) const;
    // The user's entries that run the program at this path.
    QList<DesktopApp> userEntriesRunning(const QString &path) const;
    // The system's and the user's entries that run a program of this name,
    // as the kernel shows it (cut to its first 15 bytes).
    QList<DesktopApp> entriesNamed(const QString &shortName) const;
    // The folders the entries came from, and the data folders that have none
    // yet: where a change means the entries must be read again.
    QStringList watchedFolders() const { return m_folders; }

    // The application id of a systemd unit of the form app-[launcher-]ID-RANDOM.scope
    // or app-[launcher-]ID[@RANDOM].service, or of a slice app-ID.slice;
    // nothing for any other unit.
    static std::optional<QString> desktopIdOfUnit(const QString &unit);

private:
    enum class Source { System, Helper, User };
    // Reads the entries below `folder`; an id read before keeps its entry.
    void readEntries(const QString &folder, Source source, const ProgramFiles &files);
    void readServices(const QString &folder, const ProgramFiles &files);
    void add(DesktopApp app, Source source);
    QList<DesktopApp> entriesRunning(const QHash<QString, QList<qsizetype>> &programs, const QString &path) const;

    QList<DesktopApp> m_entries;
    QList<Source> m_sources;
    // Ids already read (an entry that is not an application still hides
    // the same id in later folders), and the system's applications by id.
    QSet<QString> m_seen;
    QHash<QString, qsizetype> m_systemById;
    QHash<QString, qsizetype> m_userById;
    QHash<QString, QList<qsizetype>> m_systemPrograms;
    QHash<QString, QList<qsizetype>> m_userPrograms;
    QStringList m_folders;
};

} // namespace Platform
