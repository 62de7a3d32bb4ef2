#pragma once

#include <QString>
#include <QStringList>

class Scheduler;

// The snapshot job's pictures with the parent console's real screens over a
// sample family.
namespace ParentSnapshots {

// Writes every shot into `folder`; returns the files written.
QStringList render(const QString &folder, Scheduler &scheduler);

} // namespace ParentSnapshots
