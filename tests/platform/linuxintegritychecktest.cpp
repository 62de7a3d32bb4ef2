/*
 * Runs Platform::LinuxIntegrityCheck against a made-up system: a temporary folder stands for the
 * root of the file system, and a private bus can carry a fake systemd user manager. SetUp leaves a
 * state that yields no finding, so a test changes the files, the unit's properties or the
 * environment and expects one finding or none. findings() must come after those changes, because
 * it builds a new check and runs it to its end. The last test needs neither bus nor files and
 * gives text straight to the LoadedCode parsers.
 */
#include "Platform/linux/linuxintegritycheck.h"
#include "Platform/linux/loadedcode.h"
#include "privatebus.h"
#include "support/fakeusermanager.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString unitName = QStringLiteral("carmadel.service");
// Serves both as the text the check is told was registered and as the file's content in SetUp, so
// the two agree until a case writes something else.
const QString unitText = QStringLiteral("[Service]\nExecStart=/opt/carmadel/carmadel --background\n");
// The child, who is not the user that owns the test's files.
constexpr uid_t child = 65534;

class LinuxIntegrityCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_bus.isRunning());
        m_agent = m_bus.connect(QStringLiteral("agent"));
        m_userManager.unitName = unitName;
        // The _ba literal keeps the NUL bytes that end each variable in /proc/environ; a plain
        // char pointer turned into a QByteArray would stop after PATH.
        write(QStringLiteral("/proc/environ"), "PATH=/usr/bin\0LANG=vi_VN.UTF-8\0"_ba);
        write(unitPath(), unitText.toUtf8());
    }
    // The fake manager is the last member and so is destroyed before the connection handle, while
    // the bus connection lives on under its name. Unregistering here keeps it from calling a
    // destroyed object. Tests that did not call serveManager() have nothing to undo.
    void TearDown() override
    {
        if (m_manager)
            m_manager->unregisterObject(QStringLiteral("/org/freedesktop/systemd1"), QDBusConnection::UnregisterTree);
    }

    // Plain concatenation, so `path` must start with a slash: "/proc/environ" becomes the
    // temporary folder's path followed by "/proc/environ".
    QString file(const QString &path) const { return m_root.path() + path; }
    // Creates missing parent folders and replaces earlier content, so a loop can write the same
    // path for each case. The file is closed on return, which puts the content on disk before a
    // check reads it. A failed assertion leaves only this helper; the calling test goes on.
    void write(const QString &path, const QByteArray &content)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file(path)).path()));
        QFile out(file(path));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(content);
    }
    QString unitPath() const { return file(QStringLiteral("/home/lan/.config/systemd/user/carmadel.service")); }

    // Without this call nobody owns systemd's name on the bus, which is the state of a session
    // without a user manager. SubPath makes the one fake object answer for the paths below the
    // manager's as well, where systemd keeps its units.
    void serveManager()
    {
        m_manager.emplace(m_bus.connect(QStringLiteral("manager")));
        ASSERT_TRUE(m_manager->registerService(QStringLiteral("org.freedesktop.systemd1")));
        ASSERT_TRUE(m_manager->registerVirtualObject(QStringLiteral("/org/freedesktop/systemd1"), &m_userManager,
                                                     QDBusConnection::SubPath));
    }

    // A new check per call carries nothing over from the case before. The home folder is given
    // without the temporary root, unlike the files, so variables are compared with "/home/lan"
    // itself; 1000 goes with the /run/user/1000 paths in the cases. waitFor() runs the event loop,
    // which lets the fake manager on this same thread answer.
    QStringList findings(const QProcessEnvironment &environment = {})
    {
        Platform::LinuxIntegrityCheck::Setup setup{{unitName, unitPath(), unitText},
                                                   QStringLiteral("/home/lan"),
                                                   1000,
                                                   file(QStringLiteral("/proc")),
                                                   file(QStringLiteral("/etc/ld.so.preload"))};
        Platform::LinuxIntegrityCheck check(setup, m_agent, Platform::ProgramFiles(m_root.path(), child), environment);
        return QCoro::waitFor(check.findings());
    }

    QTemporaryDir m_root;
    PrivateBus m_bus;
    // QDBusConnection has no default constructor, so this names a connection that does not exist
    // until SetUp assigns the real one.
    QDBusConnection m_agent{QStringLiteral("unset")};
    std::optional<QDBusConnection> m_manager;
    FakeUserManager m_userManager;
};

} // namespace

TEST_F(LinuxIntegrityCheckTest, TheUnitCountsOnlyAsTheAgentWroteItWithTheAdministratorsDropIns)
{
    const QString childDropIn = file(QStringLiteral("/home/lan/.config/systemd/user/carmadel.service.d/o.conf"));
    const QString adminDropIn = file(QStringLiteral("/etc/systemd/user/carmadel.service.d/10-site.conf"));
    write(QStringLiteral("/home/lan/.config/systemd/user/carmadel.service.d/o.conf"),
          "[Service]\nEnvironment=LD_PRELOAD=/home/lan/.hook.so\n");
    // The child does not own the folder, so it is the write bit for others that lets them change
    // what is in it. The administrator's folder does not get this bit.
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(childDropIn).path(),
                                      QFile::permissions(QFileInfo(childDropIn).path()) | QFile::WriteOther));
    write(QStringLiteral("/etc/systemd/user/carmadel.service.d/10-site.conf"), "[Service]\nNice=5\n");
    serveManager();

    struct Case
    {
        const char *name;
        const char *loadState;
        QString fragment;
        QStringList dropIns;
        bool needsReload;
        QByteArray fileText;
        const char *found; // part of the one finding, or none
    };
    // This file is never written, and the registered file keeps its right text in that case, so
    // the finding has to come from the differing path alone.
    const QString elsewhere = file(QStringLiteral("/home/lan/.config/systemd/user.control/carmadel.service"));
    // Both drop-ins are on disk in every case, but the first case expects nothing: a drop-in
    // counts when the manager lists it. In the last case the unit's file exists too, yet a unit
    // that is not loaded gives no finding.
    const Case cases[] = {
        {"as registered", "loaded", unitPath(), {}, false, unitText.toUtf8(), nullptr},
        {"with an administrator's drop-in", "loaded", unitPath(), {adminDropIn}, false, unitText.toUtf8(), nullptr},
        {"with a drop-in in a folder the child may change",
         "loaded",
         unitPath(),
         {childDropIn},
         false,
         unitText.toUtf8(),
         "o.conf"},
        {"another ExecStart in the unit's file",
         "loaded",
         unitPath(),
         {},
         false,
         "[Service]\nExecStart=/usr/bin/env LD_PRELOAD=/home/lan/.hook.so /opt/carmadel/carmadel --background\n",
         "đã bị sửa"},
        {"read from another file", "loaded", elsewhere, {}, false, unitText.toUtf8(), "user.control"},
        {"changed since it was loaded", "loaded", unitPath(), {}, true, unitText.toUtf8(), "từ lúc được nạp"},
        {"not registered", "not-found", QString(), {}, false, unitText.toUtf8(), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, or the changed ExecStart would still be there for the cases
        // after it.
        write(QStringLiteral("/home/lan/.config/systemd/user/carmadel.service"), c.fileText);
        m_userManager.unit = {{QStringLiteral("LoadState"), QString::fromLatin1(c.loadState)},
                              {QStringLiteral("FragmentPath"), c.fragment},
                              {QStringLiteral("DropInPaths"), c.dropIns},
                              {QStringLiteral("NeedDaemonReload"), c.needsReload}};
        const QStringList found = findings();
        if (!c.found) {
            EXPECT_EQ(found, QStringList());
            continue;
        }
        // Has to stop the test on failure, since found[0] would be out of range in an empty list.
        // It also shows that one change is not reported twice.
        ASSERT_EQ(found.size(), 1) << found.join(u'\n').toStdString();
        EXPECT_TRUE(found[0].contains(QString::fromUtf8(c.found))) << found[0].toStdString();
    }
}

TEST_F(LinuxIntegrityCheckTest, WithoutAUserManagerOnlyTheProcessAndItsFoldersAreChecked)
{
    EXPECT_EQ(findings(), QStringList());

    // HOME stands beside LD_PRELOAD to show that an ordinary variable adds no finding: the list
    // has one entry, ending in the loader's variable with its value.
    write(QStringLiteral("/proc/environ"), "LD_PRELOAD=/home/lan/.hook.so\0HOME=/home/lan\0"_ba);
    const QStringList found = findings();
    ASSERT_EQ(found.size(), 1);
    EXPECT_TRUE(found[0].endsWith(QStringLiteral("LD_PRELOAD=/home/lan/.hook.so")));
}

TEST_F(LinuxIntegrityCheckTest, FoldersOtherThanTheUsersOwnAreFound)
{
    struct Case
    {
        const char *name;
        QList<QPair<QString, QString>> variables;
        const char *found; // the variable named by the one finding, or none
    };
    // Paths count by what they mean, not by spelling: "/home/lan//.local/share" is the standard
    // folder, and in a D-Bus address "%62" is "b", so "%62us" is "bus". The user's own bus does
    // not excuse an address list that names another one before it.
    const Case cases[] = {
        {"none set", {}, nullptr},
        {"the standard ones spelt out",
         {{QStringLiteral("HOME"), QStringLiteral("/home/lan/")},
          {QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/home/lan/.config")},
          {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/home/lan//.local/share")},
          {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/1000")}},
         nullptr},
        {"a relative one, which nothing follows",
         {{QStringLiteral("XDG_STATE_HOME"), QStringLiteral("state")}},
         nullptr},
        {"the settings moved", {{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/tmp/cfg")}}, "XDG_CONFIG_HOME"},
        {"the logs moved", {{QStringLiteral("XDG_STATE_HOME"), QStringLiteral("/home/lan/.s")}}, "XDG_STATE_HOME"},
        {"another home", {{QStringLiteral("HOME"), QStringLiteral("/tmp/lan")}}, "HOME"},
        {"another user's runtime folder",
         {{QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/1001")}},
         "XDG_RUNTIME_DIR"},
        {"the user's own bus",
         {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/run/user/1000/bus")}},
         nullptr},
        {"the user's own bus with its id, escaped",
         {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/run/user/1000/%62us,guid=9f3a")}},
         nullptr},
        {"a bus of the child's",
         {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/home/lan/.bus")}},
         "DBUS_SESSION_BUS_ADDRESS"},
        {"an abstract socket",
         {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:abstract=/tmp/dbus-Xq1")}},
         "DBUS_SESSION_BUS_ADDRESS"},
        {"the user's own bus after another",
         {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
           QStringLiteral("tcp:host=127.0.0.1,port=4;unix:path=/run/user/1000/bus")}},
         "DBUS_SESSION_BUS_ADDRESS"},
        {"another user's bus",
         {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/run/user/1001/bus")}},
         "DBUS_SESSION_BUS_ADDRESS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment;
        for (const auto &[name, value] : c.variables)
            environment.insert(name, value);
        const QStringList found = findings(environment);
        if (!c.found) {
            EXPECT_EQ(found, QStringList());
            continue;
        }
        ASSERT_EQ(found.size(), 1);
        // The space after the name keeps a longer variable that merely begins with the same
        // letters from passing.
        EXPECT_TRUE(found[0].startsWith(QString::fromLatin1(c.found) + u' ')) << found[0].toStdString();
    }
}

// What is mapped into the agent counts, however it came: executable code
// from a file the child may change (a plugin of theirs, one replaced in a
// folder of theirs), or a seccomp filter the agent never installs.
TEST_F(LinuxIntegrityCheckTest, CodeOfTheChildsAndSeccompFiltersInTheAgentAreFound)
{
    // Builds one line in the layout of /proc/maps, where only permissions and path vary. A "
    // (deleted)" at the end of `path` stays at the end of the line, as the kernel writes it for a
    // file that is gone.
    const auto mapping = [this](const char *perms, const QString &path) {
        return QByteArray("7f1c2a000000-7f1c2a021000 ") + perms + " 00002000 08:01 1835017                    "
            + QFile::encodeName(file(path)) + '\n';
    };
    const QString system = QStringLiteral("/usr/lib/x86_64-linux-gnu/libQt6Core.so.6");
    // The space in the folder's name checks that the path is read to the end of the line and not
    // cut at the blank.
    const QString plugin = QStringLiteral("/home/lan/qt plugins/generic/libevil.so");
    // The literal is split because "E" is a hex digit and would otherwise become part of the \x7f
    // escape.
    write(system,
          "\x7f"
          "ELF");
    write(plugin,
          "\x7f"
          "ELF");
    // Giving a file to another user needs root or CAP_CHOWN; without it the test ends here.
    ASSERT_EQ(::chown(QFile::encodeName(file(plugin)).constData(), child, child), 0);
    // Qt's flags use one hex digit per class, so 0x7777 is mode 0777. It makes /home/lan a folder
    // the child may change, which the case of the replaced hook.so depends on.
    ASSERT_TRUE(QFile::setPermissions(file(QStringLiteral("/home/lan")), QFile::Permissions(0x7777)));
    const QByteArray heap = "55d0c1a00000-55d0c1a21000 rw-p 00000000 00:00 0                          [heap]\n";
    const QByteArray status = "Name:\tcarmadel\nSeccomp:\t0\nSeccomp_filters:\t0\n";
    struct Case
    {
        const char *name;
        QByteArray maps;
        QByteArray status;
        const char *found; // part of the one finding, or none
    };
    // The plugin mapped "r--p" is not executable and gives no finding, while the same file mapped
    // "r-xp" does. The two deleted files were never written, so their folders decide: /home/lan is
    // open to the child, the library folder is not.
    const Case cases[] = {
        {"the system's code", mapping("r-xp", system) + heap + mapping("r--p", plugin), status, nullptr},
        {"a plugin of the child's", mapping("r-xp", system) + mapping("r-xp", plugin), status, "libevil.so"},
        {"a file replaced in the child's folder", mapping("r-xp", QStringLiteral("/home/lan/hook.so (deleted)")),
         status, "hook.so (deleted)"},
        {"a file replaced in a system folder",
         mapping("r-xp", QStringLiteral("/usr/lib/x86_64-linux-gnu/libold.so (deleted)")), status, nullptr},
        {"a seccomp filter", mapping("r-xp", system), "Seccomp:\t2\nSeccomp_filters:\t1\n", "seccomp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Other tests write neither this file nor the status file and still expect no finding from
        // their absence.
        write(QStringLiteral("/proc/maps"), c.maps);
        write(QStringLiteral("/proc/status"), c.status);
        const QStringList found = findings();
        if (!c.found) {
            EXPECT_EQ(found, QStringList());
            continue;
        }
        ASSERT_EQ(found.size(), 1) << found.join(u'\n').toStdString();
        EXPECT_TRUE(found[0].contains(QString::fromUtf8(c.found))) << found[0].toStdString();
    }
}

TEST(LoadedCode, ReadsTheLoadersVariablesAndPreloadList)
{
    // LD_PRELOAD_X shows that names are matched whole, and the empty LD_AUDIT is left out because
    // it loads nothing. The last variable has no NUL after it and must still end cleanly.
    const QByteArray environment = "LD_PRELOAD=/a.so\0LD_PRELOAD_X=1\0LD_AUDIT=\0LD_LIBRARY_PATH=/l\0PATH=/b"_ba;
    EXPECT_EQ(Platform::LoadedCode::loaderVariables(environment),
              (QStringList{QStringLiteral("LD_PRELOAD=/a.so"), QStringLiteral("LD_LIBRARY_PATH=/l")}));
    // Colons, newlines, tabs and spaces all separate entries, and a run of them, such as the
    // blanks and newline at the end, yields no empty entry.
    EXPECT_EQ(Platform::LoadedCode::preloadListEntries("/lib/a.so:/lib/b.so\n\t/lib/c.so  \n"),
              (QStringList{QStringLiteral("/lib/a.so"), QStringLiteral("/lib/b.so"), QStringLiteral("/lib/c.so")}));
    // This test program preloads nothing.
    EXPECT_EQ(Platform::LoadedCode::preloaded(), QStringList());
}
