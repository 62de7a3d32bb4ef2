#pragma once

// The one set of guards for the process-wide settings tests change: each sets
// its value for the lifetime of the object and puts the earlier one back.

#include "rules/carmadelfeatures.h"
#include "texts/desktoplang.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The stored language choice and the system's languages as a test sets them.
class ScopedLangEnvironment
{
public:
    explicit ScopedLangEnvironment(std::optional<QString> storedChoice = std::nullopt, QStringList systemLanguages = {},
                                   std::optional<QString> systemRegion = std::nullopt)
        : stored(std::move(storedChoice))
        , preferred(std::move(systemLanguages))
        , region(std::move(systemRegion))
    {
        DesktopLang::setEnvironment({
            [this] { return this->stored; },
            [this](const std::optional<QString> &choice) { this->stored = choice; },
            [this] { return this->preferred; },
            [this] { return this->region; },
        });
    }
    ~ScopedLangEnvironment() { DesktopLang::resetEnvironment(); }
    ScopedLangEnvironment(const ScopedLangEnvironment &) = delete;
    ScopedLangEnvironment &operator=(const ScopedLangEnvironment &) = delete;

    std::optional<QString> stored;
    QStringList preferred;
    std::optional<QString> region;
};

// Schedule windows switched on or off.
class ScopedScheduleFeature
{
public:
    explicit ScopedScheduleFeature(bool enabled = true) { CarmadelFeatures::setScheduleEnabled(enabled); }
    ~ScopedScheduleFeature() { CarmadelFeatures::setScheduleEnabled(m_before); }
    ScopedScheduleFeature(const ScopedScheduleFeature &) = delete;
    ScopedScheduleFeature &operator=(const ScopedScheduleFeature &) = delete;

private:
    const bool m_before = CarmadelFeatures::scheduleEnabled();
};

// One environment variable set, or removed when there is no value.
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable(const char *name, const std::optional<QByteArray> &value)
        : m_name(name)
        , m_before(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        set(value);
    }
    ~ScopedEnvironmentVariable() { set(m_before); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable &) = delete;
    ScopedEnvironmentVariable &operator=(const ScopedEnvironmentVariable &) = delete;

private:
    void set(const std::optional<QByteArray> &value) const
    {
        if (value)
            qputenv(m_name, *value);
        else
            qunsetenv(m_name);
    }

    const char *m_name;
    std::optional<QByteArray> m_before;
};
