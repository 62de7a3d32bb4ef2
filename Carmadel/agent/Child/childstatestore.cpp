#include "childstatestore.h"

#include "Platform/paths.h"
#include "Platform/settings.h"
#include "base/diag.h"
#include "base/ownfile.h"
#include "base/settingskeys.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace {
const QString fileName = QStringLiteral("child_state.json");
const QString corruptSuffix = QStringLiteral(".corrupt");
// Far beyond any state the agent writes.
constexpr qint64 maxFileBytes = 8 << 20;
}

ChildStateStore::ChildStateStore(Platform::Settings &settings, Platform::Paths &paths)
    : m_settings(settings)
    , m_paths(paths)
{
}

QString ChildStateStore::url() const
{
    const QString folder = m_paths.appDataDir();
    QDir().mkpath(folder);
    return QDir(folder).filePath(fileName);
}

ChildState ChildStateStore::load() const
{
    const QString path = url();
    if (OwnFile::kindAt(path) == OwnFile::Kind::missing)
        return legacyState();

    // Only a regular file is read, never a pipe or a device put in its place.
    if (const std::optional<QByteArray> bytes = OwnFile::read(path, maxFileBytes)) {
        const QJsonDocument document = QJsonDocument::fromJson(*bytes);
        if (document.isObject()) {
            if (auto state = ChildState::fromStored(document.object()))
                return *state;
        }
    }

    // Whatever is there is kept, under a name no earlier one has.
    const std::optional<QString> kept = OwnFile::keepAside(path, corruptSuffix);
    Diag::log(QStringLiteral("STATE_UNREADABLE"),
              kept ? QStringLiteral("child_state.json không đọc được, đã giữ lại ở %1").arg(*kept)
                   : QStringLiteral("child_state.json không đọc được và không dời đi được"));
    return legacyState();
}

ChildState ChildStateStore::legacyState() const
{
    ChildState state;
    const auto text = m_settings.string(SettingsKeys::legacyDeviceScheduleRules);
    if (!text)
        return state;
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (!document.isArray())
        return state;
    const QJsonArray entries = document.array();
    QList<ScheduleRule> rules;
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            return state;
        if (auto rule = ScheduleRule::fromJson(entry.toObject()))
            rules.append(*rule);
    }
    state.scheduleRules = rules;
    state.policyVersion = m_settings.integer(SettingsKeys::legacyDevicePolicyVersion);
    return state;
}

std::optional<QString> ChildStateStore::save(const ChildState &state) const
{
    const QByteArray bytes = QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact);
    const QString path = url();
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QSaveFile file(path);
    std::optional<QString> failure;
    // Unbuffered, so that a write cut short (a full disk) shows here: a
    // buffered one is flushed by the commit, which takes a short write for
    // success and would put a truncated file in place of the last good one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        failure = file.errorString();
    } else {
        // The temporary file is private before any byte of the state reaches
        // it, and the rename keeps its permissions.
        file.setPermissions(ownerOnly);
        if (file.write(bytes) != bytes.size() || !file.commit())
            failure = file.errorString();
    }
    // A file this write could not replace is made private all the same.
    QFile::setPermissions(path, ownerOnly);
    return failure;
}

void ChildStateStore::reset() const
{
    QFile::remove(url());
}
