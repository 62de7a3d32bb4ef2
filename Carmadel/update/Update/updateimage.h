#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class UpdateTools;

// A release archive opened for checking: its install tree extracted into a
// folder of a fresh work folder and made read-only ("attached"), removed
// again when detached.
//
// Before anything is extracted the archive is measured and its members are
// listed: a stream that unpacks to more than `maxUnpackedBytes` (measured by
// unpacking at most that much, so a bomb costs no more), more than
// `maxMembers` members or members whose sizes add up to more than
// `maxUnpackedBytes` (a sparse member counts its full size), a name outside
// the application's top folder (absolute, with a ".." segment, or beside
// that folder), a link of either kind, a device, a pipe or a socket
// refuses the archive, so nothing large and nothing outside the folder is
// ever written. Members keep the modes the archive gives them, which the
// signature covers; the top folder itself gets 0755 before the tree is made
// read-only, so every installed copy can be started by every account.
namespace UpdateImage {

// A release is a few megabytes: these leave ample room.
inline constexpr qint64 maxUnpackedBytes = qint64{128} * 1024 * 1024;
inline constexpr int maxMembers = 4096;

// Throws UpdateFailure ("upd.check_failed" for a refused archive or a tar
// failure). A failed attach may leave part of the tree: detach it all the same.
QCoro::Task<> attach(const UpdateTools &tools, QString archive, QString mountPoint);
void detach(const QString &mountPoint);

} // namespace UpdateImage
