#pragma once

#include <QString>
#include <QStringList>

// The lines of the diagnostic log file at `path`, from byte `from` on, that
// hold the event word.
QStringList eventLines(const QString &path, const QString &event, qint64 from = 0);
