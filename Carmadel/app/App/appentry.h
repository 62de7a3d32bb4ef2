#pragma once

#include <QStringList>

class PlatformChoice;

// The process entry: creates the application object on the platforms chosen
// and runs it. `silentBuses` are the log's lines for the buses that did not
// answer in time (BusDeadline).
int runApplication(PlatformChoice &platforms, const QStringList &silentBuses);
