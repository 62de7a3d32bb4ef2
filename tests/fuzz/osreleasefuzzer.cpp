// /etc/os-release, which names the system in the device's report.
#include "fuzzsupport.h"

#include "Platform/linux/linuxdeviceinfo.h"

using Platform::LinuxDeviceInfo;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const QString shown = LinuxDeviceInfo::osVersionFrom(input);
    // One line: the name and version lines' values never bring their
    // neighbours along.
    FUZZ_CHECK(!shown.contains(u'\n'));

    // As in the shell that reads the file, a later assignment wins.
    const QByteArray named = input + "\nPRETTY_NAME=\"Later OS\"\nVERSION_ID=\n";
    FUZZ_CHECK(LinuxDeviceInfo::osVersionFrom(named) == u"Later OS");
    const QByteArray versioned = input + "\nPRETTY_NAME='Later OS'\nVERSION_ID=\"7.1\"\n";
    FUZZ_CHECK(LinuxDeviceInfo::osVersionFrom(versioned) == u"Later OS 7.1");
    return 0;
}
