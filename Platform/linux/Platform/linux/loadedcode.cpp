#include "loadedcode.h"

#include <QFile>
#include <QSet>

#include <array>

#include <elf.h>
#include <link.h>

namespace Platform::LoadedCode {

namespace {

struct LoadOrder
{
    // The library names the program asks for (its DT_NEEDED entries).
    QSet<QByteArray> needed;
    // Every object after the program, in the loader's order.
    QList<QByteArray> objects;
    bool first = true;
};

// What lies at an address the loader gives as a number.
template <typename T>
const T *at(ElfW(Addr) address)
{
    // The loader hands out numbers, which only a cast makes pointers again.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    return reinterpret_cast<const T *>(address);
}

QSet<QByteArray> neededBy(const dl_phdr_info &program)
{
    QSet<QByteArray> needed;
    for (ElfW(Half) i = 0; i < program.dlpi_phnum; ++i) {
        const ElfW(Phdr) &header = program.dlpi_phdr[i];
        if (header.p_type != PT_DYNAMIC)
            continue;
        const auto *dynamic = at<ElfW(Dyn)>(program.dlpi_addr + header.p_vaddr);
        const char *strings = nullptr;
        for (const ElfW(Dyn) *entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
            // The loader moves the table's address by the load address in
            // place, unless the section is read-only.
            if (entry->d_tag == DT_STRTAB) {
                const ElfW(Addr) address = entry->d_un.d_ptr;
                strings = at<char>(address < program.dlpi_addr ? program.dlpi_addr + address : address);
            }
        }
        if (!strings)
            break;
        for (const ElfW(Dyn) *entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
            if (entry->d_tag == DT_NEEDED)
                needed.insert(QByteArray(strings + entry->d_un.d_val));
        }
    }
    return needed;
}

int collect(dl_phdr_info *info, size_t, void *data)
{
    auto &order = *static_cast<LoadOrder *>(data);
    if (order.first) {
        order.first = false;
        order.needed = neededBy(*info);
    } else {
        order.objects.append(QByteArray(info->dlpi_name ? info->dlpi_name : ""));
    }
    return 0;
}

} // namespace

// The loader lists the program first, then what it preloads, then the
// libraries the program names and theirs; the kernel's virtual library has
// no path.
QStringList preloaded()
{
    LoadOrder order;
    dl_iterate_phdr(collect, &order);
    QStringList files;
    for (const QByteArray &object : std::as_const(order.objects)) {
        if (!object.contains('/'))
            continue;
        if (order.needed.contains(object.mid(object.lastIndexOf('/') + 1)))
            break;
        files.append(QFile::decodeName(object));
    }
    return files;
}

// Every process's environment is looked through: read in place.
QStringList loaderVariables(const QByteArray &environment)
{
    static constexpr std::array<QByteArrayView, 3> names{"LD_PRELOAD=", "LD_AUDIT=", "LD_LIBRARY_PATH="};
    QStringList found;
    const QByteArrayView text(environment);
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\0', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView entry = text.sliced(start, end - start);
        start = end + 1;
        if (!entry.startsWith("LD_"))
            continue;
        for (const QByteArrayView name : names) {
            if (entry.startsWith(name) && entry.size() > name.size())
                found.append(QString::fromLocal8Bit(entry));
        }
    }
    return found;
}

QStringList preloadListEntries(const QByteArray &text)
{
    // Names are parted by white space or colons, as the loader reads them.
    QByteArray names = text;
    names.replace(':', ' ');
    QStringList entries;
    for (const QByteArray &name : names.simplified().split(' ')) {
        if (!name.isEmpty())
            entries.append(QFile::decodeName(name));
    }
    return entries;
}

// Each line reads "start-end perms offset device inode", then, after spaces,
// the file's name, which may hold spaces itself (the kernel writes a newline
// in it as "\\012").
QStringList executableFiles(const QByteArray &maps)
{
    QStringList files;
    // Names the file system's encoding cannot tell apart are one.
    QSet<QString> seen;
    const QByteArrayView text(maps);
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        // The fields before the name are parted by single spaces.
        qsizetype at = 0;
        QByteArrayView perms;
        for (int field = 0; field < 5 && at >= 0; ++field) {
            const qsizetype space = line.indexOf(' ', at);
            if (field == 1 && space > at)
                perms = line.sliced(at, space - at);
            at = space < 0 ? -1 : space + 1;
        }
        if (at < 0 || perms.size() < 3 || perms[2] != 'x')
            continue;
        while (at < line.size() && line[at] == ' ')
            ++at;
        const QByteArrayView name = line.sliced(at);
        if (!name.startsWith('/'))
            continue;
        const QString file = QFile::decodeName(name.toByteArray());
        if (!seen.contains(file)) {
            seen.insert(file);
            files.append(file);
        }
    }
    return files;
}

} // namespace Platform::LoadedCode
