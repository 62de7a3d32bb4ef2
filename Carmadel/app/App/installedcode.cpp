#include "installedcode.h"

#include <QCoreApplication>
#include <QLibraryInfo>

#include <cstdlib>
#include <cstring>

extern char **environ;

namespace {

// Folders, files and configuration from which Qt or a library under it
// loads code.
constexpr const char *codeLocations[] = {
    // Qt's plugin folders.
    "QT_PLUGIN_PATH",
    "QT_QPA_PLATFORM_PLUGIN_PATH",
    // The C library's character-set converters.
    "GCONV_PATH",
    // GIO's modules, which the GTK theme's libraries load.
    "GIO_EXTRA_MODULES",
    "GIO_MODULE_DIR",
    // GTK's modules and input methods, and its image loaders.
    "GTK_PATH",
    "GTK_EXE_PREFIX",
    "GTK_IM_MODULE_FILE",
    "GDK_PIXBUF_MODULEDIR",
    "GDK_PIXBUF_MODULE_FILE",
    // Graphics drivers: Mesa's, the GL dispatcher's vendors and GBM's back ends.
    "LIBGL_DRIVERS_PATH",
    "__EGL_VENDOR_LIBRARY_DIRS",
    "__EGL_VENDOR_LIBRARY_FILENAMES",
    "__EGL_EXTERNAL_PLATFORM_CONFIG_DIRS",
    "__EGL_EXTERNAL_PLATFORM_CONFIG_FILENAMES",
    "GBM_BACKENDS_PATH",
    // OpenSSL's configuration loads engines and providers, from these folders too.
    "OPENSSL_CONF",
    "OPENSSL_MODULES",
    "OPENSSL_ENGINES",
    // The proxy library's modules (Qt Network asks it for the system's proxy).
    "PX_MODULE_PATH",
    // Kerberos and GSSAPI configuration names plugin and mechanism libraries
    // (Qt Network's Negotiate authentication, which a proxy may ask for).
    "KRB5_CONFIG",
    "GSS_MECH_CONFIG",
};

// GTK's module lists: a name is looked up among the installed modules, a
// path is loaded as it is.
constexpr const char *moduleLists[] = {"GTK_MODULES", "GTK3_MODULES"};

template <std::size_t N>
bool among(const char *const (&names)[N], const QByteArray &name)
{
    for (const char *candidate : names) {
        if (name == candidate)
            return true;
    }
    return false;
}

} // namespace

QList<InstalledCode::Change> InstalledCode::changes(const QList<QByteArray> &environment)
{
    QList<Change> found;
    for (const QByteArray &entry : environment) {
        const qsizetype equals = entry.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = entry.left(equals);
        if (among(codeLocations, name)) {
            found.append({name, std::nullopt});
        } else if (among(moduleLists, name)) {
            const QByteArray value = entry.mid(equals + 1);
            QList<QByteArray> names = value.split(':');
            names.removeIf([](const QByteArray &module) { return module.contains('/'); });
            names.removeAll(QByteArray());
            const QByteArray kept = names.join(':');
            if (kept.isEmpty())
                found.append({name, std::nullopt});
            else if (kept != value)
                found.append({name, kept});
        }
    }
    return found;
}

std::vector<char *> InstalledCode::arguments(int argc, char **argv)
{
    std::vector<char *> kept;
    for (int i = 0; i < argc; ++i) {
        // Qt takes its options with one dash or two.
        if (i > 0
            && (std::strcmp(argv[i], "-platformpluginpath") == 0
                || std::strcmp(argv[i], "--platformpluginpath") == 0)) {
            ++i;
            continue;
        }
        kept.push_back(argv[i]);
    }
    kept.push_back(nullptr);
    return kept;
}

InstalledCode::InstalledCode(int argc, char **argv)
    : m_argv(arguments(argc, argv))
    , m_argc(int(m_argv.size()) - 1)
{
    QList<QByteArray> environment;
    for (char **entry = environ; *entry; ++entry)
        environment.append(QByteArray(*entry));
    for (const Change &change : changes(environment)) {
        if (change.value)
            ::setenv(change.name.constData(), change.value->constData(), 1);
        else
            ::unsetenv(change.name.constData());
    }
    // The system's plugins; Qt adds the executable's own folder when it
    // makes the application object.
    QCoreApplication::setLibraryPaths({QLibraryInfo::path(QLibraryInfo::PluginsPath)});
}
