// What tells the code a process runs, which the child shapes: its
// /proc/<pid>/maps (any file name it maps, any folder it maps it from), the
// environment it was started with, and an /etc/ld.so.preload text. The input
// is cut into those three.
#include "fuzzsupport.h"

#include "Platform/linux/loadedcode.h"

#include <QFile>
#include <QSet>

using namespace Platform;

namespace {

// Whether the text holds the line of a mapping with execute permission of
// the file, as the kernel writes it.
bool mapsExecutable(const QByteArray &maps, const QString &file)
{
    for (const QByteArray &line : maps.split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 1 && fields[1].size() >= 3 && fields[1][2] == 'x'
            && QFile::decodeName(line).endsWith(u' ' + file))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QList<QByteArray> records = Fuzz::parts(Fuzz::bytes(data, size), 3);
    const QByteArray &maps = records[0];
    const QByteArray &environment = records[1];
    const QByteArray &preloadList = records[2];

    // Each file is one mapped executable, named once, by its whole path.
    const QStringList files = LoadedCode::executableFiles(maps);
    FUZZ_CHECK(QSet<QString>(files.cbegin(), files.cend()).size() == files.size());
    for (const QString &file : files) {
        FUZZ_CHECK(file.startsWith(u'/'));
        FUZZ_CHECK(mapsExecutable(maps, file));
    }

    // Each variable found is a whole entry of the environment, of the
    // loader's, with a value; one put in front is found too.
    const QStringList variables = LoadedCode::loaderVariables(environment);
    QStringList entries;
    for (const QByteArray &entry : environment.split('\0'))
        entries.append(QString::fromLocal8Bit(entry));
    for (const QString &variable : variables) {
        const auto withValue
            = [&](QLatin1String name) { return variable.startsWith(name) && variable.size() > name.size(); };
        FUZZ_CHECK(withValue(QLatin1String("LD_PRELOAD=")) || withValue(QLatin1String("LD_AUDIT="))
                   || withValue(QLatin1String("LD_LIBRARY_PATH=")));
        FUZZ_CHECK(entries.contains(variable));
    }
    FUZZ_CHECK(LoadedCode::loaderVariables("LD_AUDIT=/a.so" + QByteArray(1, '\0') + environment).size()
               == variables.size() + 1);

    // The preload list's names hold no separator, and read back the same.
    const QStringList listed = LoadedCode::preloadListEntries(preloadList);
    QByteArray written;
    for (const QString &entry : listed) {
        FUZZ_CHECK(!entry.isEmpty());
        for (const char separator : {':', ' ', '\t', '\n', '\v', '\f', '\r'})
            FUZZ_CHECK(!entry.contains(QLatin1Char(separator)));
        written += QFile::encodeName(entry) + '\n';
    }
    if (QFile::decodeName(preloadList).toUtf8() == preloadList)
        FUZZ_CHECK(LoadedCode::preloadListEntries(written) == listed);
    return 0;
}
