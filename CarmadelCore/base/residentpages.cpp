#include "residentpages.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <sys/mman.h>

namespace ResidentPages {

namespace {

// One mapping of /proc/self/smaps: its header line, then its counters.
struct Mapping
{
    quintptr start = 0;
    quintptr end = 0;
    bool named = false;
    bool writable = true;
    qint64 residentKiB = 0;
    qint64 anonymousKiB = 0;

    // Read-only, and every resident page still the file's own: dropping them
    // loses nothing a page fault cannot bring back.
    bool releasable() const { return named && !writable && anonymousKiB == 0 && residentKiB > 0; }
};

qint64 kibValue(const QByteArray &line)
{
    return line.mid(line.indexOf(':') + 1).trimmed().split(' ').constFirst().toLongLong();
}

} // namespace

qint64 releaseLibraries(const QStringList &libraries)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return 0;
    QList<Mapping> mappings;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        const qsizetype dash = line.indexOf('-');
        // Header lines start with the address range; counters with a name.
        if (dash > 0 && (colon < 0 || dash < colon)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 5)
                continue;
            Mapping mapping;
            const QList<QByteArray> range = fields[0].split('-');
            mapping.start = range.value(0).toULongLong(nullptr, 16);
            mapping.end = range.value(1).toULongLong(nullptr, 16);
            mapping.writable = fields[1].size() < 2 || fields[1][1] == 'w';
            const QString file = fields.size() > 5 ? QFileInfo(QString::fromUtf8(fields[5])).fileName() : QString();
            mapping.named = std::any_of(libraries.begin(), libraries.end(),
                                        [&file](const QString &library) { return file.startsWith(library); });
            mappings.append(mapping);
        } else if (!mappings.isEmpty() && line.startsWith("Rss:")) {
            mappings.last().residentKiB = kibValue(line);
        } else if (!mappings.isEmpty() && line.startsWith("Anonymous:")) {
            mappings.last().anonymousKiB = kibValue(line);
        }
    }
    qint64 released = 0;
    for (const Mapping &mapping : std::as_const(mappings)) {
        if (!mapping.releasable())
            continue;
        // The address is the kernel's own, read from smaps.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        void *const address = reinterpret_cast<void *>(mapping.start);
        if (madvise(address, mapping.end - mapping.start, MADV_DONTNEED) == 0)
            released += mapping.residentKiB * 1024;
    }
    return released;
}

} // namespace ResidentPages
