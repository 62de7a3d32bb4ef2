#include "base/residentpages.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

namespace {

const qint64 pageSize = ::sysconf(_SC_PAGESIZE);
constexpr int pages = 4;

// The resident kilobytes of the mapping that starts at `address`.
qint64 residentKiB(const void *address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray start = QByteArray::number(quintptr(address), 16) + '-';
    bool inside = false;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.startsWith(start))
            inside = true;
        else if (inside && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').constFirst().toLongLong();
    }
    return -1;
}

// A file of `pages` pages, page n filled with the byte n + 1.
QString writeLibrary(const QTemporaryDir &dir, const QString &name)
{
    QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    for (int page = 0; page < pages; ++page)
        file.write(QByteArray(pageSize, char(page + 1)));
    return path;
}

// The file mapped privately, every page read, then left with `protection`;
// `written` is stored at its start while it is writable.
char *mapAndTouch(const QString &path, int protection, char written = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const int writable = written ? PROT_READ | PROT_WRITE : protection;
    void *address = mmap(nullptr, pages * pageSize, writable, MAP_PRIVATE, file.handle(), 0);
    if (address == MAP_FAILED)
        return nullptr;
    auto *bytes = static_cast<char *>(address);
    volatile char sum = 0;
    for (int page = 0; page < pages; ++page)
        sum = char(sum + bytes[page * pageSize]);
    if (written)
        bytes[0] = written;
    mprotect(address, pages * pageSize, protection);
    return bytes;
}

bool holdsFile(const char *bytes, char first)
{
    for (int page = 0; page < pages; ++page) {
        if (bytes[page * pageSize] != (page == 0 ? first : char(page + 1)))
            return false;
    }
    return true;
}

} // namespace

TEST(ResidentPages, ReleasesOnlyTheUnwrittenReadOnlyPagesOfTheNamedLibraries)
{
    QTemporaryDir dir;
    const QString named = writeLibrary(dir, QStringLiteral("libcmfake.so.1"));
    const QString other = writeLibrary(dir, QStringLiteral("libcmother.so.1"));
    char *readOnly = mapAndTouch(named, PROT_READ);
    char *writable = mapAndTouch(named, PROT_READ | PROT_WRITE, 'w');
    // Like relocated data made read-only after start-up: written pages of its own.
    char *relocated = mapAndTouch(named, PROT_READ, 'r');
    char *unnamed = mapAndTouch(other, PROT_READ);
    ASSERT_TRUE(readOnly && writable && relocated && unnamed);
    const qint64 touchedKiB = pages * pageSize / 1024;
    ASSERT_EQ(residentKiB(readOnly), touchedKiB);

    EXPECT_EQ(ResidentPages::releaseLibraries({QStringLiteral("libcmfake")}), pages * pageSize);

    EXPECT_EQ(residentKiB(readOnly), 0);
    EXPECT_EQ(residentKiB(writable), touchedKiB);
    EXPECT_EQ(residentKiB(relocated), touchedKiB);
    EXPECT_EQ(residentKiB(unnamed), touchedKiB);
    // What was released reads as before; what was written is kept.
    EXPECT_TRUE(holdsFile(readOnly, 1));
    EXPECT_TRUE(holdsFile(writable, 'w'));
    EXPECT_TRUE(holdsFile(relocated, 'r'));
    EXPECT_TRUE(holdsFile(unnamed, 1));
    for (char *bytes : {readOnly, writable, relocated, unnamed})
        munmap(bytes, pages * pageSize);
}
