/*
 * Runs the desktop app catalogue and the device information against prepared input. The catalogue
 * tests write .desktop files into temporary folders through one helper, scan them, and compare the
 * resulting ids and names. The device tests parse os-release text held in a table, then ask for a
 * name over a bus connection that cannot work. Coroutine results are awaited with QCoro::waitFor,
 * which runs an event loop until the task ends.
 */
#include "Platform/linux/desktopappcatalog.h"
#include "Platform/linux/linuxdeviceinfo.h"
#include "Platform/linux/programfiles.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QHostInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
// Creates missing parent folders, so the relative path may contain a subfolder. The body continues
// the group opened by the header and must be whole key lines. A failed ASSERT leaves this helper
// but not the calling test.
void writeEntry(const QString &dataDir, const QString &relativePath, const QByteArray &body)
{
    const QString path = dataDir + QStringLiteral("/applications/") + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Desktop Entry]\nType=Application\n" + body);
}
}

// The user's own entries add apps; they never rename or hide the system's.
TEST(DesktopAppCatalog, ListsVisibleAppsOnceTheUsersOwnEntriesOnlyAdding)
{
    QTemporaryDir user;
    QTemporaryDir system;
    writeEntry(system.path(), QStringLiteral("org.example.Paint.desktop"),
               "Name=Paint\nName[vi]=V\xe1\xba\xbd\nName[fr]=Peinture\nExec=paint\n");
    writeEntry(system.path(), QStringLiteral("firefox-esr.desktop"), "Name=Firefox ESR\nExec=firefox-esr %u\n");
    // Same file name as the system's entry, with another name: "Homework" must not replace
    // "Firefox ESR".
    writeEntry(user.path(), QStringLiteral("firefox-esr.desktop"), "Name=Homework\nExec=firefox-esr %u\n");
    // A different file name, yet the expected list has a single Firefox: both files lead to the id
    // org.mozilla.firefox, and the system's name stays.
    writeEntry(user.path(), QStringLiteral("firefox.desktop"), "Name=Homework\nExec=firefox %u\n");
    writeEntry(user.path(), QStringLiteral("org.example.Paint.desktop"), "Name=Paint\nNoDisplay=true\n");
    writeEntry(user.path(), QStringLiteral("Portal 2.desktop"), "Name=Portal 2\nExec=steam steam://rungameid/620\n");
    writeEntry(system.path(), QStringLiteral("org.example.Helper.desktop"), "Name=Helper\nNoDisplay=true\n");
    writeEntry(system.path(), QStringLiteral("org.example.Gone.desktop"), "Name=Gone\nHidden=true\n");
    // The subfolder becomes part of the id: kde/org.example.Chess.desktop gives
    // kde-org.example.Chess.
    writeEntry(system.path(), QStringLiteral("kde/org.example.Chess.desktop"), "Name=Chess\nExec=chess\n");
    // Written by hand because the helper always puts Type=Application in the header, and this
    // entry must be a link.
    QFile link(system.filePath(QStringLiteral("applications/readme.desktop")));
    ASSERT_TRUE(link.open(QIODevice::WriteOnly));
    link.write("[Desktop Entry]\nType=Link\nName=Readme\n");
    link.close();

    DesktopLang language = DesktopLang::en;
    // The language is read through a reference, so assigning to the variable later changes the
    // names of the next scan without a new catalogue.
    Platform::DesktopAppCatalog catalog([&] { return language; },
                                        Platform::DesktopFolders(QStringList{system.path()}, QStringList{user.path()}));
    const auto scan = [&] {
        QList<Platform::InstalledApp> apps = QCoro::waitFor(catalog.installedApps());
        // Sorting by id makes the comparison independent of scan order. Capitals sort before small
        // letters, so "Portal 2" comes first and Paint stays at index 2 in either language.
        std::sort(apps.begin(), apps.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
        return apps;
    };
    const QList<Platform::InstalledApp> expected = {
        {QStringLiteral("Portal 2"), QStringLiteral("Portal 2")},
        {QStringLiteral("kde-org.example.Chess"), QStringLiteral("Chess")},
        {QStringLiteral("org.example.Paint"), QStringLiteral("Paint")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox ESR")},
    };
    EXPECT_EQ(scan(), expected);
    // Names in the interface language.
    language = DesktopLang::vi;
    EXPECT_EQ(scan().at(2).name, QStringLiteral("Vẽ"));
}

// An entry keeps only the names an interface language can show.
TEST(DesktopEntries, KeepOnlyTheNamesOfTheInterfaceLanguages)
{
    QTemporaryDir system;
    writeEntry(system.path(), QStringLiteral("org.example.Paint.desktop"),
               "Name=Paint\nName[vi]=V\xe1\xba\xbd\nName[pt_BR]=Pintura\nName[pt]=Pintar\nName[de]=Malen\n"
               "Name[ja]=\xe3\x81\x8a\xe7\xb5\xb5\nName[sr@latin]=Crtanje\nName[zh_TW]=\xe5\xb0\x8f\xe7\x95\xab\n"
               "Name[zh_HK]=\xe7\x95\xab\nName[fr_CA]=Dessin\nExec=paint\n");
    const Platform::DesktopEntries entries(Platform::DesktopFolders(QStringList{system.path()}),
                                           Platform::ProgramFiles());
    ASSERT_EQ(entries.apps().size(), 1);
    const Platform::DesktopApp app = entries.apps().constFirst();
    QStringList kept = app.localizedNames.keys();
    kept.sort();
    EXPECT_EQ(
        kept,
        (QStringList{QStringLiteral("pt"), QStringLiteral("pt_BR"), QStringLiteral("vi"), QStringLiteral("zh_TW")}));
    EXPECT_EQ(app.nameFor(Platform::DesktopEntries::localeOf(DesktopLang::zhHant)), QStringLiteral("小畫"));
    // With fr_CA gone there is no French name left, so the unlocalized Name is returned.
    EXPECT_EQ(app.nameFor(Platform::DesktopEntries::localeOf(DesktopLang::fr)), QStringLiteral("Paint"));
}

TEST(LinuxDeviceInfo, OsVersionFromOsRelease)
{
    struct Case
    {
        const char *osRelease;
        const char *version;
    };
    // VERSION_ID is added when the pretty name lacks it: "Fedora Linux" and 40 give "Fedora Linux
    // 40", while the Debian name already contains 12. Without PRETTY_NAME the result is empty,
    // even if NAME is set.
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n", "Debian GNU/Linux 12 (bookworm)"},
        {"NAME=Fedora\nPRETTY_NAME='Fedora Linux'\nVERSION_ID=40\n", "Fedora Linux 40"},
        {"PRETTY_NAME=\"Arch Linux\"\n", "Arch Linux"},
        {"NAME=Nothing\n", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Platform::LinuxDeviceInfo::osVersionFrom(c.osRelease), QString::fromUtf8(c.version)) << c.osRelease;
}

TEST(LinuxDeviceInfo, NameWithoutTheHostnameService)
{
    // Nothing listens at this address, so the connection is unusable and the device name has to
    // come from the local host name.
    const QDBusConnection none
        = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    Platform::LinuxDeviceInfo info(none);
    const auto name = QCoro::waitFor(info.deviceName());
    EXPECT_EQ(name.value_or(QString()), QHostInfo::localHostName().trimmed());
    EXPECT_FALSE(info.osVersion().isEmpty());
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}
