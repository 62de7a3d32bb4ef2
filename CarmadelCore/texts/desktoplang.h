#pragma once

#include "base/settingskeys.h"

#include <QLatin1StringView>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstddef>
#include <functional>
#include <optional>

// One of the ten interface languages, and how the one in force is chosen: the
// user's stored choice (a raw value, or "system" to follow the computer's own
// languages), else the system's preferred languages and region.
class DesktopLang
{
public:
    // In menu order.
    enum class Value : quint8 { vi, en, zh, es, ptBR, fr, ko, id, zhHant, pl };
    using enum Value;
    static constexpr std::size_t count = 10;

    // Where the stored choice and the system's languages come from. The
    // application wires the choice to its user defaults; tests replace all of
    // it. An empty function means: nothing is stored (the choice functions),
    // or the system locale's value (the two system functions).
    struct Environment
    {
        // The text under "Carmadel_Language"; nothing when absent.
        std::function<std::optional<QString>()> storedChoice;
        // Stores a text under "Carmadel_Language"; nothing removes the key.
        std::function<void(const std::optional<QString> &)> storeChoice;
        // Preferred language tags in order, such as "pt-BR" or "zh-Hant-TW".
        std::function<QStringList()> preferredLanguages;
        // The region code of the current locale, such as "VN".
        std::function<std::optional<QString>()> region;
    };

    constexpr DesktopLang(Value value) noexcept
        : m_value(value)
    {
    }
    constexpr Value value() const noexcept { return m_value; }
    constexpr std::size_t index() const noexcept { return static_cast<std::size_t>(m_value); }
    friend constexpr bool operator==(DesktopLang, DesktopLang) = default;

    static const std::array<DesktopLang, count> allCases;

    // Exact match of a raw value ("pt-BR", not "pt-br"); nothing otherwise.
    static std::optional<DesktopLang> fromRawValue(QStringView rawValue);
    QString rawValue() const;
    // What the server client sends as Accept-Language: the raw value, except
    // "zh-Hans" for simplified Chinese.
    QString acceptLanguage() const;
    // The locale for dates and times shown in this language.
    QLocale locale() const;
    QString nativeName() const;
    // The name of this language written in the interface language `in`.
    QString displayName(DesktopLang in) const;

    static constexpr QLatin1StringView preferenceKey = SettingsKeys::language;
    static constexpr QLatin1StringView systemChoice{"system"};

    // The stored choice, or "system" when nothing is stored. Setting "system"
    // removes the stored choice; any other text is stored unchanged.
    static QString choice();
    static void setChoice(const QString &choice);

    // The language in force now: the stored choice when it is a raw value,
    // else the system's languages and region. Read anew on every call.
    static DesktopLang current();
    // The same rule with the system's languages and region given.
    static DesktopLang current(const QStringList &preferred, const std::optional<QString> &region);
    // The same rule with the choice given too.
    static DesktopLang resolve(const std::optional<QString> &choice, const QStringList &preferred,
                               const std::optional<QString> &region);
    // The first preferred tag that names one of the ten languages; else the
    // first region (the tags' own region subtags in order, then `region`) that
    // maps onto one; else English.
    static DesktopLang fromSystem(const QStringList &preferred, const std::optional<QString> &region);
    static std::optional<DesktopLang> fromLanguageTag(QStringView tag);
    static std::optional<DesktopLang> fromRegion(QStringView region);

    // Installs where the choice and the system's languages come from, for the
    // whole process and every thread. Until then nothing is stored (writes are
    // dropped) and the system locale is used.
    static void setEnvironment(Environment environment);
    static void resetEnvironment();

private:
    Value m_value;
};

inline constexpr std::array<DesktopLang, DesktopLang::count> DesktopLang::allCases{vi, en, zh, es,     ptBR,
                                                                                   fr, ko, id, zhHant, pl};

size_t qHash(DesktopLang lang, size_t seed = 0) noexcept;
