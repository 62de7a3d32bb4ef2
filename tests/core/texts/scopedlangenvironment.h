#pragma once

#include "texts/desktoplang.h"

#include <optional>

// The stored language choice and the system's languages as a test sets them,
// in force for the lifetime of the object.
class ScopedLangEnvironment
{
public:
    explicit ScopedLangEnvironment(std::optional<QString> stored = std::nullopt, QStringList preferred = {},
                                   std::optional<QString> region = std::nullopt)
        : stored(std::move(stored)), preferred(std::move(preferred)), region(std::move(region))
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
