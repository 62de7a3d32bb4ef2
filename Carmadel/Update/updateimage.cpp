/*
 * Unpacks an update archive into a folder with tar and later removes that folder. attach() lists
 * the archive twice, once for names and once for types, and checks every member before extracting
 * anything. The unpacked tree is then made read-only, which detach() can undo because removeTree()
 * restores the folders' write permission.
 */
#include "updateimage.h"

#include "updatefailure.h"
#include "updatefiles.h"
#include "updatetools.h"

#include <QDir>

namespace UpdateImage {

namespace {

const QString tar = QStringLiteral("/usr/bin/tar");

UpdateFailure refused(const QString &member)
{
    return UpdateFailure::fromKey(QStringLiteral("upd.check_failed"),
                                  {{QStringLiteral("a"), QStringLiteral("tar")},
                                   {QStringLiteral("b"), QStringLiteral("unsafe archive member: ") + member}});
}

// Compares whole path segments: "a/../b" is refused, while "a..b/c" passes.
bool isSafeName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/'))
        return false;
    const QStringList segments = name.split(u'/');
    return !segments.contains(QStringLiteral(".."));
}

// Drops the empty piece after the final line break: "a\nb\n" gives two lines, not three, and an
// empty text gives none.
QStringList lines(const QString &text)
{
    QStringList result = text.split(u'\n');
    if (!result.isEmpty() && result.constLast().isEmpty())
        result.removeLast();
    return result;
}

} // namespace

// The strings are taken by value because the coroutine outlives the caller's expression while it
// is suspended; `tools` is a reference and must exist until the task ends.
QCoro::Task<> attach(const UpdateTools &tools, QString archive, QString mountPoint)
{
    // GNU tar writes one line per member, escaping line breaks in names; the
    // long listing starts each line with the member's type.
    const QStringList listNames{QStringLiteral("--list"), QStringLiteral("--xz"), QStringLiteral("--file"), archive};
    const QString names = co_await tools.run(tar, listNames);
    const QStringList listTypes{QStringLiteral("--list"), QStringLiteral("--verbose"), QStringLiteral("--xz"),
                                QStringLiteral("--file"), archive};
    const QString details = co_await tools.run(tar, listTypes);
    const QStringList members = lines(names);
    const QStringList types = lines(details);
    // Names and types are paired by position, so differing counts would judge a member by another
    // one's type.
    if (members.size() != types.size())
        throw refused(QStringLiteral("unreadable listing"));
    for (qsizetype i = 0; i < members.size(); ++i) {
        // Only regular files ("-") and folders ("d") pass; links, devices and an empty line are
        // refused.
        const QChar type = types.at(i).isEmpty() ? QChar() : types.at(i).front();
        if (!isSafeName(members.at(i)) || (type != u'-' && type != u'd'))
            throw refused(members.at(i));
    }
    // Reached only when every member has passed, so a refused archive leaves `mountPoint`
    // untouched. The folder must already exist, as tar changes into it.
    const QStringList extract{QStringLiteral("--extract"),       QStringLiteral("--xz"),
                              QStringLiteral("--file"),          archive,
                              QStringLiteral("--directory"),     mountPoint,
                              QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions")};
    co_await tools.run(tar, extract);
    // Has to follow the extraction, which needs to write into these folders.
    UpdateFiles::makeReadOnly(mountPoint);
}

void detach(const QString &mountPoint)
{
    UpdateFiles::removeTree(mountPoint);
}

} // namespace UpdateImage
