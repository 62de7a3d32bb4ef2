// The release archive's member list as the installer checks it before
// anything is extracted: tar's name listing, then a NUL byte and its long
// listing (without one, every member is listed as a plain file). Every
// archive let through to extraction lists only plain files and folders that
// stay inside the folder it is extracted to, no more members than allowed,
// and sizes that add up to no more than allowed.
#include "fuzzsupport.h"

#include "Update/updatefailure.h"
#include "Update/updateimage.h"
#include "Update/updatetools.h"

#include "Platform/fake/faketoolrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <optional>

namespace {

const QString archive = QStringLiteral("/var/tmp/carmadel-update/Carmadel-Linux-1.5.0.tar.xz");

QStringList lines(const QString &text)
{
    QStringList result = text.split(u'\n');
    if (result.constLast().isEmpty())
        result.removeLast();
    return result;
}

QCoro::Task<> attachListed(const UpdateTools &tools, QString mountPoint, std::optional<bool> &accepted)
{
    try {
        co_await UpdateImage::attach(tools, archive, mountPoint);
        accepted = true;
    } catch (const UpdateFailure &) {
        accepted = false;
    }
}

bool staysInside(const QString &folder, const QString &member)
{
    const QString path = QDir::cleanPath(folder + u'/' + member);
    return path == folder || path.startsWith(folder + u'/');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Fuzz::initApplication();
    const QByteArray input = Fuzz::bytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QByteArray names = split < 0 ? input : input.first(split);
    QByteArray details;
    if (split >= 0) {
        details = input.sliced(split + 1);
    } else {
        for (const QString &name : lines(QString::fromUtf8(names)))
            details += "-rw-r--r-- 0/0 1024 2026-12-16 13:00 " + name.toUtf8() + '\n';
    }

    static QTemporaryDir work;
    const QString mountPoint = work.filePath(QStringLiteral("image"));
    QDir().mkpath(mountPoint);

    Platform::FakeToolRunner runner;
    runner.script = [&](const Platform::FakeToolRunner::Call &call) {
        Platform::ToolResult result;
        if (call.program == u"/bin/sh") // the measure of the unpacked stream
            result.output = "4096\n";
        else if (call.arguments.contains(QStringLiteral("--list")))
            result.output = call.arguments.contains(QStringLiteral("--verbose")) ? details : names;
        return result;
    };
    const UpdateTools tools(runner, UpdateSettings{});
    std::optional<bool> accepted;
    const QCoro::Task<> attaching = attachListed(tools, mountPoint, accepted);
    for (int round = 0; round < 20 && !accepted; ++round)
        QCoreApplication::processEvents();
    FUZZ_CHECK(accepted);

    const bool extracted = std::any_of(runner.calls.cbegin(), runner.calls.cend(), [](const auto &call) {
        return call.arguments.contains(QStringLiteral("--extract"));
    });
    FUZZ_CHECK(extracted == *accepted);
    if (!*accepted)
        return 0;
    const QStringList members = lines(QString::fromUtf8(names));
    const QStringList types = lines(QString::fromUtf8(details));
    FUZZ_CHECK(members.size() == types.size());
    FUZZ_CHECK(members.size() <= UpdateImage::maxMembers);
    qint64 total = 0;
    for (qsizetype i = 0; i < members.size(); ++i) {
        FUZZ_CHECK(staysInside(mountPoint, members[i]));
        FUZZ_CHECK(types[i].startsWith(u'-') || types[i].startsWith(u'd'));
        bool isNumber = false;
        total += types[i].section(u' ', 2, 2, QString::SectionSkipEmpty).toLongLong(&isNumber);
        FUZZ_CHECK(isNumber);
    }
    FUZZ_CHECK(total <= UpdateImage::maxUnpackedBytes);
    return 0;
}
