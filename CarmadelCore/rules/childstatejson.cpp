// The stored form of ChildState ("child_state.json"). The file outlives every
// version of the application: keys are the field names, dates are seconds
// since 2001 as JSON numbers, and reading is strict.
#include "childstate.h"

#include "base/json.h"

#include <QJsonArray>

namespace {
const QString pausedKey = QStringLiteral("paused");
const QString manualLockKey = QStringLiteral("manualLock");
const QString suppressedKey = QStringLiteral("suppressedScheduleKey");
const QString tempAllowedKey = QStringLiteral("tempAllowedUntil");
const QString modeKey = QStringLiteral("restrictionMode");
const QString managedAppsKey = QStringLiteral("managedApps");
const QString rulesKey = QStringLiteral("scheduleRules");
const QString policyVersionKey = QStringLiteral("policyVersion");
const QString lastLockKey = QStringLiteral("lastLockCommandEpoch");
const QString processedKey = QStringLiteral("processed");
const QString lastServerLimitKey = QStringLiteral("lastServerLimit");
const QString parentLockKey = QStringLiteral("parentLock");
const QString otherModeAppsKey = QStringLiteral("otherModeApps");

// Absent or null reads as nothing; anything but an array of texts fails.
std::optional<QStringList> optionalTexts(Json::StrictReader &reader, const QString &key)
{
    const QJsonValue value = reader.object().value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isArray()) {
        reader.fail();
        return std::nullopt;
    }
    QStringList texts;
    const QJsonArray elements = value.toArray();
    for (const QJsonValue &element : elements) {
        if (!element.isString()) {
            reader.fail();
            return std::nullopt;
        }
        texts.append(element.toString());
    }
    return texts;
}

template <typename Value, typename Convert>
void insertIf(QJsonObject &object, const QString &key, const std::optional<Value> &value, Convert convert)
{
    if (value)
        object.insert(key, convert(*value));
}
}

QJsonObject ChildState::toJson() const
{
    QJsonArray rules;
    for (const ScheduleRule &rule : scheduleRules)
        rules.append(rule.toJson());
    QJsonObject commands;
    for (auto it = processed.cbegin(); it != processed.cend(); ++it)
        commands.insert(it.key(), it.value().toJson());

    QJsonObject stored{
        {pausedKey, paused},      {manualLockKey, manualLock},       {modeKey, restrictionMode},
        {rulesKey, rules},        {policyVersionKey, policyVersion}, {lastLockKey, lastLockCommandEpoch},
        {processedKey, commands},
    };
    const auto same = [](const auto &value) { return QJsonValue(value); };
    const auto texts = [](const QStringList &list) { return QJsonArray::fromStringList(list); };
    insertIf(stored, suppressedKey, suppressedScheduleKey, same);
    insertIf(stored, tempAllowedKey, tempAllowedUntil, [](Date date) { return date.secondsSinceReference(); });
    insertIf(stored, managedAppsKey, managedApps, texts);
    insertIf(stored, lastServerLimitKey, lastServerLimit, same);
    insertIf(stored, parentLockKey, parentLock, same);
    insertIf(stored, otherModeAppsKey, otherModeApps, texts);
    return stored;
}

std::optional<ChildState> ChildState::fromStored(const QJsonObject &stored)
{
    Json::StrictReader reader(stored);
    ChildState state;
    state.paused = reader.boolean(pausedKey);
    state.manualLock = reader.boolean(manualLockKey);
    state.suppressedScheduleKey = reader.optionalString(suppressedKey);
    state.tempAllowedUntil = reader.optionalDate(tempAllowedKey);
    state.restrictionMode = reader.string(modeKey);
    state.managedApps = optionalTexts(reader, managedAppsKey);
    state.policyVersion = reader.integer(policyVersionKey);
    state.lastLockCommandEpoch = reader.integer(lastLockKey);
    state.lastServerLimit = reader.optionalBoolean(lastServerLimitKey);
    state.parentLock = reader.optionalBoolean(parentLockKey);
    state.otherModeApps = optionalTexts(reader, otherModeAppsKey);

    const QJsonArray storedRules = reader.array(rulesKey);
    for (const QJsonValue &entry : storedRules) {
        const auto rule = entry.isObject() ? ScheduleRule::fromStored(entry.toObject()) : std::nullopt;
        if (!rule)
            return std::nullopt;
        state.scheduleRules.append(*rule);
    }
    const QJsonObject commands = reader.object(processedKey);
    for (auto it = commands.constBegin(); it != commands.constEnd(); ++it) {
        const auto command = it->isObject() ? ProcessedCommand::fromStored(it->toObject()) : std::nullopt;
        if (!command)
            return std::nullopt;
        state.processed.insert(it.key(), *command);
    }
    if (!reader.ok())
        return std::nullopt;
    return state;
}
