#pragma once

#include "UI/rootview.h"

#include <QString>
#include <QStringList>

class Scheduler;

// The snapshot job's pictures with the parent console's real screens over a
// sample family.
namespace ParentSnapshots {

// Writes every shot into `folder`, in the stored language; returns the
// files written. The other screens and the gate sheet come from `others`.
QStringList render(const QString &folder, Scheduler &scheduler, const RootView::Factories &others = {});

} // namespace ParentSnapshots
