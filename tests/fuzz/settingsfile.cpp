#include "settingsfile.h"

#include "fuzzsupport.h"

#include <QFile>
#include <QTemporaryDir>

namespace Fuzz {

SettingsFile::SettingsFile(const QByteArray &contents)
{
    initApplication();
    static QTemporaryDir folder;
    m_path = folder.filePath(QStringLiteral("Carmadel.conf"));
    writeFile(m_path, contents);
    m_settings = std::make_unique<Platform::QSettingsSettings>(m_path);
}

SettingsFile::~SettingsFile()
{
    m_settings.reset();
    QFile::remove(m_path);
    // Where the backend keeps a file it cannot read.
    QFile::remove(m_path + QStringLiteral(".unreadable"));
}

} // namespace Fuzz
