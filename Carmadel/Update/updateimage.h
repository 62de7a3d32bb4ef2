#pragma once

#include <QCoro/QCoroTask>
#include <QString>

class UpdateTools;

// A release archive opened for checking: its install tree extracted into a
// folder of a fresh work folder and made read-only ("attached"), removed
// again when detached.
//
// Before anything is extracted the archive's members are listed: an absolute
// name, a ".." segment, a link of either kind, a device, a pipe or a socket
// refuses the archive, so nothing can land outside the folder.
namespace UpdateImage {

// Throws UpdateFailure ("upd.check_failed" for a refused archive or a tar
// failure). A failed attach may leave part of the tree: detach it all the same.
QCoro::Task<> attach(const UpdateTools &tools, QString archive, QString mountPoint);
void detach(const QString &mountPoint);

} // namespace UpdateImage
