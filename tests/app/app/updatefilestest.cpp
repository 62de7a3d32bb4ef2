#include "updateharness.h"

#include "Update/updatefiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;

void writeFile(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

// Every entry of `tree`, links not followed, handed to `owner`.
void handOver(const QString &tree, uid_t owner)
{
    ASSERT_EQ(::lchown(QFile::encodeName(tree).constData(), owner, owner), 0);
    for (const QFileInfo &entry :
         QDir(tree).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir() && !entry.isSymLink())
            handOver(entry.filePath(), owner);
        else
            ASSERT_EQ(::lchown(QFile::encodeName(entry.filePath()).constData(), owner, owner), 0);
    }
}

// Runs `work` as the owner of the trees it removes. Under root that is
// another account: a thread whose file-system identity is that account has
// none of root's power over permissions.
template <typename Work>
void asOwner(std::optional<uid_t> owner, Work work)
{
    std::thread thread([&] {
        if (owner) {
            ::setfsgid(*owner);
            ::setfsuid(*owner);
        }
        work();
    });
    thread.join();
}

// An archive may hold folders that its own user cannot read, search or
// write; the work folder they land in goes all the same, and what cannot go
// is named in the diagnostic log.
TEST(UpdateFiles, RemovesFoldersTheirOwnerCannotOpenAndNamesWhatStays)
{
    const std::optional<uid_t> owner = ::geteuid() == 0 ? std::optional(nobody) : std::nullopt;
    // Shared like the temporary folder: anyone may add, each removes only their own.
    QTemporaryDir root;
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 01777), 0);
    const QString tree = root.filePath(QStringLiteral("carmadel-update-1"));
    QDir().mkpath(tree + QStringLiteral("/Carmadel/closed/deeper"));
    QDir().mkpath(tree + QStringLiteral("/Carmadel/unlisted"));
    writeFile(tree + QStringLiteral("/Carmadel/closed/deeper/file"));
    writeFile(tree + QStringLiteral("/Carmadel/unlisted/file"));
    if (owner)
        handOver(tree, *owner);
    QFile::setPermissions(tree + QStringLiteral("/Carmadel/closed/deeper"), {});
    QFile::setPermissions(tree + QStringLiteral("/Carmadel/closed"), {});
    QFile::setPermissions(tree + QStringLiteral("/Carmadel/unlisted"), QFile::WriteOwner | QFile::ExeOwner);
    QFile::setPermissions(tree + QStringLiteral("/Carmadel"), QFile::ReadOwner | QFile::ExeOwner);

    bool removed = false;
    asOwner(owner, [&] { removed = UpdateFiles::removeTree(tree); });

    EXPECT_TRUE(removed);
    EXPECT_FALSE(QFileInfo::exists(tree));

    if (!owner)
        GTEST_SKIP() << "only root can make a folder that its owner cannot remove from";
    // A folder of another account inside the tree stays, and says so.
    const QString kept = tree + QStringLiteral("/Carmadel/theirs");
    QDir().mkpath(kept);
    writeFile(kept + QStringLiteral("/file"));
    ASSERT_EQ(::lchown(QFile::encodeName(tree).constData(), *owner, *owner), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(tree + QStringLiteral("/Carmadel")).constData(), *owner, *owner), 0);
    const QString logBefore = UpdateHarness::diagnosticLog();

    asOwner(owner, [&] { UpdateFiles::removeOrReport(tree); });

    EXPECT_TRUE(QFileInfo::exists(kept + QStringLiteral("/file")));
    EXPECT_TRUE(UpdateHarness::diagnosticLog()
                    .mid(logBefore.size())
                    .contains(QStringLiteral("UPDATE_CLEANUP_ERROR không xoá được ") + tree + u'\n'));
}

} // namespace
