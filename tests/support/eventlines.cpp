/*
 * Filters a log file by event word; a file that cannot be opened gives an empty list.
 */
#include "eventlines.h"

#include <QFile>

QStringList eventLines(const QString &path, const QString &event, qint64 from)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return {};
    QStringList lines;
    // The spaces keep SYNC from matching SYNC_FAILED.
    const QString word = u' ' + event + u' ';
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.contains(word))
            lines.append(line);
    }
    return lines;
}
