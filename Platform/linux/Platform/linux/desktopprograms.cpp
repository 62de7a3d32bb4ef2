/*
 * Judges a process by the file its exe link names, not by anything the process says of itself.
 */
#include "desktopprograms.h"

#include "Platform/linux/knownprograms.h"

#include <QFileInfo>

namespace Platform {

DesktopPrograms::DesktopPrograms(ProgramFiles files, QString proc)
    : m_files(std::move(files))
    , m_proc(std::move(proc))
{
}

bool DesktopPrograms::runs(qint64 pid) const
{
    if (pid <= 0)
        return false;
    const QString runningFile = m_proc + u'/' + QString::number(pid) + QStringLiteral("/exe");
    QString shown = QFileInfo(runningFile).symLinkTarget();
    // A program replaced by an update while it runs.
    const QLatin1String replacedSuffix(" (deleted)");
    // The kernel adds the suffix to the link's text; "/usr/bin/foo (deleted)" becomes
    // "/usr/bin/foo", so that the name test below sees "foo".
    const bool replaced = shown.endsWith(replacedSuffix);
    if (replaced)
        shown.chop(replacedSuffix.size());
    const QString path = m_files.withoutRoot(shown);
    // Without a slash, lastIndexOf gives -1 and mid(0) keeps the whole text.
    return !path.isEmpty() && KnownPrograms::isDesktopComponent(path.mid(path.lastIndexOf(u'/') + 1))
        && m_files.isSystemProgram(path, runningFile, replaced);
}

} // namespace Platform
