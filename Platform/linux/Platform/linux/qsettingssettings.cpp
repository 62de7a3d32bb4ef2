#include "qsettingssettings.h"

#include "base/diag.h"
#include "base/ownfile.h"

#include <QEvent>
#include <QStandardPaths>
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

// Far beyond what the application stores.
constexpr qint64 maxIniBytes = 1 << 20;

// Whether the settings in `iniFile` (which exists) can be read. Checked
// before QSettings opens the file, which it reads whole, whatever is there.
bool isReadable(const QString &iniFile)
{
    const std::optional<QByteArray> bytes = OwnFile::read(iniFile, maxIniBytes);
    return bytes && isIniText(*bytes);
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

// The file QSettings picks for the organization and application "Carmadel",
// named without a QSettings object, which would read what is there.
QSettingsSettings::QSettingsSettings()
    : QSettingsSettings(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                        + QStringLiteral("/Carmadel/Carmadel.ini"))
{
}

QSettingsSettings::QSettingsSettings(const QString &iniFile)
{
    if (OwnFile::kindAt(iniFile) == OwnFile::Kind::missing || isReadable(iniFile)) {
        m_settings.emplace(iniFile, *this);
        if (m_settings->status() == QSettings::NoError)
            return;
        m_settings.reset();
    }
    // Read as empty, it would be written over at the first change.
    if (const std::optional<QString> kept = OwnFile::keepAside(iniFile, QStringLiteral(".unreadable"))) {
        Diag::log(QStringLiteral("SETTINGS_UNREADABLE"),
                  QStringLiteral("không đọc được %1, giữ lại ở %2 và bắt đầu với cài đặt trống").arg(iniFile, *kept));
        m_settings.emplace(iniFile, *this);
        return;
    }
    Diag::log(QStringLiteral("SETTINGS_UNREADABLE"),
              QStringLiteral("không đọc được %1 và không đổi tên được, để nguyên tệp").arg(iniFile));
    // Without a file: the values live in memory only, and the first write
    // says so (SETTINGS_SAVE_FAILED).
    m_settings.emplace(QString(), *this);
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
