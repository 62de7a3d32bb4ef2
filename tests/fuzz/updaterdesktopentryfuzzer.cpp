// The application's desktop entry as the updater reads it to find the copies
// installed on this computer (~/.local/share/applications, which the user's
// account writes). "@ROOT@" in the input stands for a folder that holds an
// install folder (opt/Carmadel with bin/carmadel), a link to it and a file
// that is no folder, so that inputs reach every outcome. Whatever the entry
// says, the answer is nothing or a folder that exists, with every link
// resolved, whose executable (bin/carmadel) the entry's first Exec line names.
#include "fuzzsupport.h"

#include "Update/updatesettings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

struct Computer
{
    QTemporaryDir root;
    QString entry = root.filePath(QStringLiteral("com.carmadel.mac.desktop"));

    Computer()
    {
        const QString install = root.filePath(QStringLiteral("opt/Carmadel"));
        FUZZ_CHECK(QDir().mkpath(install + QStringLiteral("/bin")));
        Fuzz::writeFile(install + QStringLiteral("/bin/carmadel"), "#!/bin/sh\n");
        FUZZ_CHECK(QFile::link(install, root.filePath(QStringLiteral("linked"))));
        Fuzz::writeFile(root.filePath(QStringLiteral("plain")), "not a folder\n");
    }
};

// The first Exec line's text, as the entry gives it.
QByteArray firstExec(const QByteArray &entry)
{
    for (const QByteArray &line : entry.split('\n')) {
        if (QString::fromUtf8(line).trimmed().startsWith(u"Exec="))
            return line;
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::initApplication();
    static const Computer computer;
    QByteArray input = Fuzz::bytes(data, size);
    input.replace("@ROOT@", QFile::encodeName(computer.root.path()));
    Fuzz::writeFile(computer.entry, input);

    const std::optional<QString> folder = UpdateSettings::installFolderOf(computer.entry);
    if (!folder)
        return 0;
    const QFileInfo info(*folder);
    FUZZ_CHECK(info.isDir() && !info.isSymLink() && info.canonicalFilePath() == *folder);
    FUZZ_CHECK(firstExec(input).contains("/bin/carmadel"));
    return 0;
}
