#pragma once

#include <QString>

#include <functional>
#include <optional>

// The installer's folder beside an install target (".Carmadel-update",
// marked as the updater's), which holds the staged copy ("Carmadel") and
// puts it in the target's place.
//
// Where the file system can exchange two entries in one step, the staged
// copy and the target swap places at once (each with the owner's write
// permission for the step, which moving a folder to another parent takes).
// Where it cannot, no rename of a folder can replace another, so the target
// folder stays where it is and the new copy takes its place in it file by
// file: folders first, then every file in one rename over the old one, then
// what the new copy does not hold goes (each folder opened before it is
// emptied), and last the folders take their modes. The program at the target
// is therefore always a whole one, old or new, and a note written before the
// first step tells the next start or install (repair()) to carry the
// replacement to its end. The staged copy keeps every file (each is linked
// into the target, not moved), so that can start over at any point.
struct SwapOptions
{
    // Tries the file system's exchange first; tests take it away.
    bool exchange = true;
    // Runs after every step of the swap that changes the file system; tests
    // stop there as a kill would.
    std::function<void()> afterStep;
};

class StagingFolder
{
public:
    // Makes the folder; call repair() first, holding the install lock.
    // Throws UpdateFailure ("upd.replace_failed") when a
    // folder of that name is not the updater's, or with the system's text
    // when it cannot be made.
    explicit StagingFolder(QString target);
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;
    // Removes the folder, unless it holds an in-place replacement that is
    // not finished: the next start or install finishes that.
    ~StagingFolder();

    static QString pathFor(const QString &target);
    // Where the new copy is staged.
    QString copy() const;

    // Puts the staged copy at the target, which exists; the replaced copy
    // goes with the folder. Why not, when it fails.
    std::optional<QString> swapIn(const SwapOptions &options = {});

    // Carries an in-place replacement that a kill interrupted to its end and
    // removes the staging folder of an earlier install, naming what it does
    // in the diagnostic log. A folder of that name that the updater did not
    // make stays; one of another account's unfinished replacement is named in
    // the log (UPDATE_UNFINISHED). Call it holding the install lock.
    static void repair(const QString &target);

private:
    QString m_target;
    QString m_path;
};
