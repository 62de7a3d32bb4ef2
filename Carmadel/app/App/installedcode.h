#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// The process runs only the code it was installed with. What the user's
// environment may point Qt and the libraries under it at (plugin and module
// folders, module lists that name files, configuration that names libraries)
// is dropped before the application object exists, and Qt's plugin folders
// are the system's and the install's. The variables that only choose among
// installed plugins (a platform, a theme, an input method, a style, a
// generic plugin) stay as the desktop set them: with the folders pinned, a
// name can only find an installed plugin.
//
// Made first in main(), while the process has one thread: changing the
// environment is not safe once another thread may read it.
class InstalledCode
{
public:
    InstalledCode(int argc, char **argv);
    InstalledCode(const InstalledCode &) = delete;
    InstalledCode &operator=(const InstalledCode &) = delete;

    // What becomes of one variable: dropped (nullopt) or given a new value.
    struct Change
    {
        QByteArray name;
        std::optional<QByteArray> value;
        bool operator==(const Change &) const = default;
    };
    // The changes for an environment of "NAME=value" entries.
    static QList<Change> changes(const QList<QByteArray> &environment);
    // The arguments without the ones that point Qt at a plugin folder
    // ("-platformpluginpath <folder>").
    static std::vector<char *> arguments(int argc, char **argv);

    // The arguments for the platform choice and the application object.
    int &argc() { return m_argc; }
    char **argv() { return m_argv.data(); }

private:
    std::vector<char *> m_argv;
    int m_argc = 0;
};
