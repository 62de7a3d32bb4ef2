#include "updateimage.h"

#include "updatefailure.h"
#include "updatefiles.h"
#include "updatetools.h"

#include "update/updateinstalltarget.h"
#include "update/versiontext.h"

#include <QDir>
#include <QFile>

namespace UpdateImage {

namespace {

const QString tar = QStringLiteral("/usr/bin/tar");

constexpr QFile::Permissions installFolderPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
    | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

UpdateFailure refused(const QString &reason)
{
    return UpdateFailure::fromKey(QStringLiteral("upd.check_failed"),
                                  {{QStringLiteral("a"), QStringLiteral("tar")}, {QStringLiteral("b"), reason}});
}

UpdateFailure tooLarge()
{
    return refused(QStringLiteral("the archive unpacks to more than %1 bytes").arg(maxUnpackedBytes));
}

// A relative name without ".." inside the application's folder: nothing
// else is ever installed, so nothing else is let in.
bool isSafeName(const QString &name)
{
    const QStringList segments = name.split(u'/');
    return segments.first() == UpdateInstallTarget::appFolder && !segments.contains(QStringLiteral(".."));
}

QStringList lines(const QString &text)
{
    QStringList result = text.split(u'\n');
    if (!result.isEmpty() && result.constLast().isEmpty())
        result.removeLast();
    return result;
}

// One line per member, as tar lists it into a file of its own: its warnings
// ("Removing leading '/'…") go to its output, apart from the listing.
QCoro::Task<QStringList> listing(const UpdateTools &tools, QString archive, QString file, QStringList options)
{
    QStringList arguments{QStringLiteral("--list")};
    arguments += options;
    arguments
        += QStringList{QStringLiteral("--xz"), QStringLiteral("--file"), archive, QStringLiteral("--index-file"), file};
    co_await tools.run(tar, arguments);
    QFile listed(file);
    if (!listed.open(QIODevice::ReadOnly))
        throw refused(QStringLiteral("unreadable listing"));
    const QString text = QString::fromUtf8(listed.readAll());
    listed.remove();
    co_return lines(text);
}

// How many bytes the compressed stream unpacks to, counting no further than
// one byte past the bound.
QCoro::Task<qint64> unpackedSize(const UpdateTools &tools, QString archive)
{
    const QStringList measure{
        QStringLiteral("-c"),
        QStringLiteral("/usr/bin/xz --decompress --stdout -- \"$1\" | /usr/bin/head --bytes=\"$2\" | /usr/bin/wc "
                       "--bytes"),
        QStringLiteral("sh"), archive, QString::number(maxUnpackedBytes + 1)};
    const QString counted = co_await tools.run(QStringLiteral("/bin/sh"), measure);
    const std::optional<qint64> size = VersionText::parseInteger(counted.trimmed());
    if (!size)
        throw refused(QStringLiteral("unreadable archive"));
    co_return *size;
}

// The size column of tar's long listing (numeric owners, so that no name
// with blanks shifts the columns).
std::optional<qint64> memberSize(const QString &detail)
{
    const std::optional<qint64> size = VersionText::parseInteger(detail.section(u' ', 2, 2, QString::SectionSkipEmpty));
    return size && *size >= 0 ? size : std::nullopt;
}

} // namespace

QCoro::Task<> attach(const UpdateTools &tools, QString archive, QString mountPoint)
{
    if (co_await unpackedSize(tools, archive) > maxUnpackedBytes)
        throw tooLarge();
    // GNU tar writes one line per member, escaping line breaks in names; the
    // long listing starts each line with the member's type. Both are written
    // beside the tree, where no member can be.
    const QStringList plain;
    const QStringList members = co_await listing(tools, archive, mountPoint + QStringLiteral("/.names"), plain);
    const QStringList detailed{QStringLiteral("--verbose"), QStringLiteral("--numeric-owner")};
    const QStringList types = co_await listing(tools, archive, mountPoint + QStringLiteral("/.details"), detailed);
    if (members.size() != types.size())
        throw refused(QStringLiteral("unreadable listing"));
    if (members.size() > maxMembers)
        throw refused(QStringLiteral("the archive has more than %1 members").arg(maxMembers));
    qint64 total = 0;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const QChar type = types.at(i).isEmpty() ? QChar() : types.at(i).front();
        if (!isSafeName(members.at(i)) || (type != u'-' && type != u'd'))
            throw refused(QStringLiteral("unsafe archive member: ") + members.at(i));
        const std::optional<qint64> size = memberSize(types.at(i));
        if (!size)
            throw refused(QStringLiteral("unreadable listing"));
        if (*size > maxUnpackedBytes - total)
            throw tooLarge();
        total += *size;
    }
    const QStringList extract{QStringLiteral("--extract"),       QStringLiteral("--xz"),
                              QStringLiteral("--file"),          archive,
                              QStringLiteral("--directory"),     mountPoint,
                              QStringLiteral("--no-same-owner"), QStringLiteral("--same-permissions")};
    co_await tools.run(tar, extract);
    // The signature covers the folders below the install folder, not the
    // install folder itself: whatever the archive says, it opens for every
    // account that starts the program.
    QFile::setPermissions(mountPoint + u'/' + UpdateInstallTarget::appFolder, installFolderPermissions);
    UpdateFiles::makeReadOnly(mountPoint);
}

void detach(const QString &mountPoint)
{
    UpdateFiles::removeTree(mountPoint);
}

} // namespace UpdateImage
