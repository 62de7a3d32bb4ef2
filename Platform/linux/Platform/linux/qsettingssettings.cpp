#include "qsettingssettings.h"

#include "base/diag.h"

#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringTokenizer>

#include <algorithm>

namespace Platform {

namespace {
// INI files write a list of texts as a comma-separated line, which reads back
// as a plain text when the list has one element. Lists are therefore stored
// wrapped in a one-entry map, which QSettings keeps with its exact types.
const QString listWrapperKey = QStringLiteral("\x01list");

QVariant toStored(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return QVariantMap{{listWrapperKey, value.toList()}};
    return value;
}

QVariant fromStored(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        if (map.size() == 1 && map.contains(listWrapperKey))
            return map.value(listWrapperKey).toList();
    }
    return value;
}

// Whether `bytes` read as the INI text QSettings writes: UTF-8 without
// control characters, every line a section, a key with its value (which may
// go on over the next lines after a backslash), a comment or blank. QSettings
// itself takes almost anything and drops what it cannot read.
bool isIniText(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return false;
    bool continued = false;
    for (const QStringView line : QStringTokenizer(text, u'\n')) {
        if (std::any_of(line.begin(), line.end(), [](QChar c) { return c < u' ' && c != u'\t' && c != u'\r'; }))
            return false;
        const QStringView content = line.trimmed();
        const bool wellFormed = continued || content.isEmpty() || content.startsWith(u';') || content.startsWith(u'#')
            || (content.startsWith(u'[') ? content.endsWith(u']') : content.contains(u'='));
        if (!wellFormed)
            return false;
        continued = content.endsWith(u'\\');
    }
    return true;
}

// Whether the settings in `iniFile` can be read.
bool isReadable(const QString &iniFile, QSettings::Status status)
{
    if (status != QSettings::NoError)
        return false;
    QFile file(iniFile);
    return !file.exists() || (file.open(QIODevice::ReadOnly) && isIniText(file.readAll()));
}
}

QSettingsStore::QSettingsStore(const QString &iniFile, QSettingsSettings &owner)
    : QSettings(iniFile, QSettings::IniFormat)
    , m_owner(owner)
{
}

bool QSettingsStore::event(QEvent *event)
{
    if (event->type() != QEvent::UpdateRequest)
        return QSettings::event(event);
    QMutexLocker locker(&m_owner.m_mutex);
    const bool handled = QSettings::event(event);
    m_owner.checkSaved();
    return handled;
}

QSettingsSettings::QSettingsSettings()
    : QSettingsSettings(
        QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Carmadel"), QStringLiteral("Carmadel"))
            .fileName())
{
}

QSettingsSettings::QSettingsSettings(const QString &iniFile)
{
    m_settings.emplace(iniFile, *this);
    if (!QFileInfo::exists(iniFile) || isReadable(iniFile, m_settings->status()))
        return;
    // Read as empty, it would be written over at the first change.
    QString kept = iniFile + QStringLiteral(".unreadable");
    for (int copy = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++copy)
        kept = iniFile + QStringLiteral(".unreadable-") + QString::number(copy);
    m_settings.reset();
    if (QFile::rename(iniFile, kept))
        Diag::log(QStringLiteral("SETTINGS_UNREADABLE"),
                  QStringLiteral("không đọc được %1, giữ lại ở %2 và bắt đầu với cài đặt trống").arg(iniFile, kept));
    else
        Diag::log(QStringLiteral("SETTINGS_UNREADABLE"),
                  QStringLiteral("không đọc được %1 và không đổi tên được, để nguyên tệp").arg(iniFile));
    m_settings.emplace(iniFile, *this);
}

std::optional<QVariant> QSettingsSettings::value(const QString &key) const
{
    QMutexLocker locker(&m_mutex);
    if (!m_settings->contains(key))
        return std::nullopt;
    return fromStored(m_settings->value(key));
}

void QSettingsSettings::setValue(const QString &key, const QVariant &value)
{
    QMutexLocker locker(&m_mutex);
    m_settings->setValue(key, toStored(value));
}

void QSettingsSettings::remove(const QString &key)
{
    QMutexLocker locker(&m_mutex);
    m_settings->remove(key);
}

void QSettingsSettings::sync()
{
    QMutexLocker locker(&m_mutex);
    m_settings->sync();
    checkSaved();
}

void QSettingsSettings::checkSaved()
{
    // QSettings keeps the first error it met.
    if (m_saveFailureLogged || m_settings->status() != QSettings::AccessError)
        return;
    m_saveFailureLogged = true;
    Diag::log(QStringLiteral("SETTINGS_SAVE_FAILED"),
              QStringLiteral("không lưu được %1, các lựa chọn chỉ còn trong bộ nhớ").arg(m_settings->fileName()));
}

QString QSettingsSettings::fileName() const
{
    QMutexLocker locker(&m_mutex);
    return m_settings->fileName();
}

} // namespace Platform
