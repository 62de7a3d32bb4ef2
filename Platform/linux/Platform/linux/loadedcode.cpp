#include "loadedcode.h"

#include <QFile>
#include <QSet>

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

QSet<QByteArray> neededBy(const dl_phdr_info &program)
{
    QSet<QByteArray> needed;
    for (ElfW(Half) i = 0; i < program.dlpi_phnum; ++i) {
        const ElfW(Phdr) &header = program.dlpi_phdr[i];
        if (header.p_type != PT_DYNAMIC)
            continue;
        const auto *dynamic = reinterpret_cast<const ElfW(Dyn) *>(program.dlpi_addr + header.p_vaddr);
        const char *strings = nullptr;
        for (const ElfW(Dyn) *entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
            // The loader moves the table's address by the load address in
            // place, unless the section is read-only.
            if (entry->d_tag == DT_STRTAB) {
                const ElfW(Addr) address = entry->d_un.d_ptr;
                strings = reinterpret_cast<const char *>(address < program.dlpi_addr ? program.dlpi_addr + address
                                                                                     : address);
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

QStringList loaderVariables(const QByteArray &environment)
{
    static const QList<QByteArray> names{"LD_PRELOAD=", "LD_AUDIT=", "LD_LIBRARY_PATH="};
    QStringList found;
    for (const QByteArray &entry : environment.split('\0')) {
        for (const QByteArray &name : names) {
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

} // namespace Platform::LoadedCode
