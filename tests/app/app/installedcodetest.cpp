// The application runs only the code it was installed with, whatever its
// environment points Qt and the libraries under it at.
#include "App/installedcode.h"

#include "support/carmadelprocesses.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using Change = InstalledCode::Change;

// Only variables that must change appear in the result, so leaving a name out of the expected list
// is how the test says that it stays as it is.
TEST(InstalledCode, FoldersAndFilesOfCodeGoAndChoicesAmongInstalledPluginsStay)
{
    // Plugin names such as gtk3 or xcb stay, and so does the generic plugin's value, although a
    // path follows its colon. The last entry has no equals sign and must pass through without a
    // change.
    const QList<QByteArray> environment{
        "QT_PLUGIN_PATH=/home/lan/qtp",
        "QT_QPA_PLATFORM_PLUGIN_PATH=/home/lan/qtp/platforms",
        "GCONV_PATH=/home/lan/gconv",
        "GIO_EXTRA_MODULES=/home/lan/gio",
        "OPENSSL_CONF=/home/lan/openssl.cnf",
        "GTK_MODULES=gail:/home/lan/evil.so:atk-bridge",
        "GTK3_MODULES=/home/lan/evil.so",
        "QT_QPA_PLATFORMTHEME=gtk3",
        "QT_IM_MODULE=ibus",
        "QT_STYLE_OVERRIDE=fusion",
        "QT_QPA_PLATFORM=xcb",
        "QT_QPA_GENERIC_PLUGINS=evdevmouse:/dev/input/event2",
        "HOME=/home/lan",
        "NOVALUE",
    };
    // An empty optional removes the variable, a value replaces it. GTK_MODULES loses the middle
    // one of its three entries and keeps gail:atk-bridge; GTK3_MODULES holds nothing but a path,
    // so it goes altogether. The lists are compared in order, so changes must follow the order of
    // the environment.
    const QList<Change> expected{
        {"QT_PLUGIN_PATH", std::nullopt},
        {"QT_QPA_PLATFORM_PLUGIN_PATH", std::nullopt},
        {"GCONV_PATH", std::nullopt},
        {"GIO_EXTRA_MODULES", std::nullopt},
        {"OPENSSL_CONF", std::nullopt},
        // A module named is looked up among the installed ones; a path is not.
        {"GTK_MODULES", QByteArray("gail:atk-bridge")},
        {"GTK3_MODULES", std::nullopt},
    };
    EXPECT_EQ(InstalledCode::changes(environment), expected);
}

TEST(InstalledCode, QtIsGivenNoPluginFolderOnTheCommandLine)
{
    QByteArray words[] = {"carmadel",
                          "-platformpluginpath",
                          "/home/lan/qtp",
                          "--background",
                          "--platformpluginpath",
                          "/home/lan/qtp",
                          "-platform",
                          "xcb"};
    char *argv[std::size(words)];
    for (std::size_t i = 0; i < std::size(words); ++i)
        argv[i] = words[i].data();
    const std::vector<char *> kept = InstalledCode::arguments(int(std::size(words)), argv);
    // The pointers are compared, not the text: the result must reuse the entries of argv. Indexes
    // 1 and 2 go as flag and value, 4 and 5 likewise for the spelling with two dashes. The null
    // pointer ends the list, as it does in the argv that main receives.
    const std::vector<char *> expected{argv[0], argv[3], argv[6], argv[7], nullptr};
    EXPECT_EQ(kept, expected);
}

class InstalledCodeProcess : public testing::Test, protected CarmadelProcesses
{
protected:
    InstalledCodeProcess()
        : CarmadelProcesses(QStringLiteral(CARMADEL_EXECUTABLE))
    {
    }
};

// `systemctl --user set-environment QT_PLUGIN_PATH=… QT_QPA_GENERIC_PLUGINS=…`
// and a restart: the plugin named is not the agent's, so it is never loaded,
// and the agent enforces.
TEST_F(InstalledCodeProcess, APluginOfTheUsersIsNotLoadedAndTheLimitsHold)
{
    seedLockedChildComputer();
    ASSERT_TRUE(startLimitedApp(QStringLiteral(WORKSPACE_TEST_APP), QStringLiteral("VLC")));
    const QString marker = path("runtime") + QStringLiteral("/plugin-loaded");
    QProcessEnvironment user;
    user.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(TEST_PLUGIN_FOLDER));
    user.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("carmadelmarker"));
    user.insert(QStringLiteral("CARMADEL_TEST_PLUGIN_MARKER"), marker);
    QProcess &agent = start({QStringLiteral("--background")}, user);

    // The start must be in the log before the marker is looked for: a file missing earlier would
    // prove nothing.
    ASSERT_TRUE(waitForLog(QStringLiteral("APP_START")));
    EXPECT_TRUE(limitedAppCloses());
    EXPECT_FALSE(QFile::exists(marker)) << "the plugin of the environment was loaded";
    EXPECT_EQ(agent.state(), QProcess::Running);
}

} // namespace
