/*
 * Checks how the desktop's language is chosen and what each language carries. A stored choice that
 * exactly equals a raw value wins; otherwise the system's preferred tags decide, then the regions
 * in those tags, then the locale's region, and finally English. Tests that need stored or system
 * values install a ScopedLangEnvironment, whose callbacks read and write its own fields, so a test
 * can look at what was stored. DesktopLang holds that environment globally, so one object at a
 * time is in force.
 */
#include "texts/desktoplang.h"

#include "support/scopedguards.h"

#include <gtest/gtest.h>

namespace {

using OptionalLang = std::optional<DesktopLang>;

TEST(DesktopLang, LanguageTagsMapOntoTheTenLanguages)
{
    // Case and the separator do not matter, as EN-us and zh_TW show. For Chinese the script
    // outranks the region: zh-Hans-HK is simplified although HK alone means traditional, and
    // zh-Hant-CN is the reverse. The language part must match whole, so vie is not taken for vi.
    // The older code in is accepted for Indonesian.
    const std::vector<std::pair<QString, OptionalLang>> cases{
        {"vi-VN", DesktopLang::vi},
        {"EN-us", DesktopLang::en},
        {"zh", DesktopLang::zh},
        {"zh-SG", DesktopLang::zh},
        {"zh-Hans-HK", DesktopLang::zh},
        {"zh_TW", DesktopLang::zhHant},
        {"zh-Hant-CN", DesktopLang::zhHant},
        {"zh-MO", DesktopLang::zhHant},
        {"es-419", DesktopLang::es},
        {"pt-PT", DesktopLang::ptBR},
        {"pt-BR", DesktopLang::ptBR},
        {"fr-CA", DesktopLang::fr},
        {"ko-KR", DesktopLang::ko},
        {"in-ID", DesktopLang::id},
        {"id", DesktopLang::id},
        {"pl", DesktopLang::pl},
        {"de-DE", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"vie", std::nullopt},
    };
    for (const auto &[tag, expected] : cases)
        EXPECT_EQ(DesktopLang::fromLanguageTag(tag), expected) << tag.toStdString();
}

TEST(DesktopLang, RegionsMapOntoTheTenLanguages)
{
    // Regions are matched without regard to case. A region with no language assigned, such as CH,
    // gives nothing rather than English, which leaves the caller free to try the next source.
    const std::vector<std::pair<QString, OptionalLang>> cases{
        {"VN", DesktopLang::vi},     {"ca", DesktopLang::en}, {"KE", DesktopLang::en},   {"CN", DesktopLang::zh},
        {"hk", DesktopLang::zhHant}, {"PR", DesktopLang::es}, {"PT", DesktopLang::ptBR}, {"BE", DesktopLang::fr},
        {"KR", DesktopLang::ko},     {"ID", DesktopLang::id}, {"PL", DesktopLang::pl},   {"CH", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[region, expected] : cases)
        EXPECT_EQ(DesktopLang::fromRegion(region), expected) << region.toStdString();
}

TEST(DesktopLang, SystemLanguageBeatsEveryRegion)
{
    struct Case
    {
        QStringList preferred;
        std::optional<QString> region;
        DesktopLang expected;
    };
    // In the second row de-CH matches nothing, but es-419 further down the list still beats the
    // region KR. In the row with nl_BE, AT has no language and BE gives French, so KR is not
    // reached.
    const std::vector<Case> cases{
        {{"fr-CA", "en-US"}, std::nullopt, DesktopLang::fr},
        {{"de-CH", "es-419"}, "KR", DesktopLang::es},
        {{"de-AT", "fr-BE"}, std::nullopt, DesktopLang::fr},
        // No language matches: the tags' own regions first, then the locale's.
        {{"de-CH"}, "FR", DesktopLang::fr},
        {{"de-AT"}, "BR", DesktopLang::ptBR},
        {{"de-Latn-AT", "nl_BE"}, "KR", DesktopLang::fr},
        {{}, "MX", DesktopLang::es},
        {{"de-CH"}, std::nullopt, DesktopLang::en},
        {{"de-DE"}, std::nullopt, DesktopLang::en},
        {{}, std::nullopt, DesktopLang::en},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopLang::fromSystem(c.preferred, c.region), c.expected) << c.preferred.join(',').toStdString();
}

TEST(DesktopLang, StoredChoiceMustBeExactlyARawValue)
{
    // The language a choice names; nothing when the system decides.
    const std::vector<std::pair<std::optional<QString>, OptionalLang>> cases{
        {"zh-Hant", DesktopLang::zhHant}, {"pt-BR", DesktopLang::ptBR}, {"en", DesktopLang::en},
        {"zh-hant", std::nullopt},        {"pt-br", std::nullopt},      {"EN", std::nullopt},
        {"system", std::nullopt},         {"de", std::nullopt},         {std::nullopt, std::nullopt},
    };
    for (const auto &[choice, chosen] : cases) {
        const std::string label = choice.value_or("(absent)").toStdString();
        // With no valid choice the answer is French: de-CH is skipped and fr-CA matches before the
        // region US is considered.
        EXPECT_EQ(DesktopLang::resolve(choice, {"de-CH", "fr-CA"}, "US"), chosen.value_or(DesktopLang::fr)) << label;
        ScopedLangEnvironment environment(choice, {"de-CH", "fr-CA"}, "US");
        EXPECT_EQ(DesktopLang::current(), chosen.value_or(DesktopLang::fr)) << label;
        // The arguments replace the system's languages and region, but the stored choice still
        // comes from the environment. So zh-hant, which is not a raw value, ends in Korean here,
        // while en stays English.
        EXPECT_EQ(DesktopLang::current({}, "KR"), chosen.value_or(DesktopLang::ko)) << label;
    }
}

TEST(DesktopLang, ChoiceIsStoredAndSystemRemovesIt)
{
    ScopedLangEnvironment environment(std::nullopt, {"vi"});
    EXPECT_EQ(DesktopLang::choice(), "system");

    DesktopLang::setChoice("ko");
    // The write goes through the environment's callback straight into this field.
    EXPECT_EQ(environment.stored, "ko");
    EXPECT_EQ(DesktopLang::current(), DesktopLang::ko);

    // An unknown choice is stored and read back unchanged; it is ignored only when the language is
    // worked out, so the system's vi applies.
    DesktopLang::setChoice("xx");
    EXPECT_EQ(DesktopLang::choice(), "xx");
    EXPECT_EQ(DesktopLang::current(), DesktopLang::vi);

    DesktopLang::setChoice("system");
    // Choosing system clears the stored value instead of saving the word, and choice() reports an
    // absent value as system.
    EXPECT_EQ(environment.stored, std::nullopt);
    EXPECT_EQ(DesktopLang::choice(), "system");
}

TEST(DesktopLang, WithNothingWiredNoChoiceIsKept)
{
    // Drops the callbacks first, so that the result does not depend on what an earlier test
    // installed.
    DesktopLang::resetEnvironment();
    DesktopLang::setChoice("ko");
    EXPECT_EQ(DesktopLang::choice(), "system");
}

TEST(DesktopLang, EachLanguageHasItsValuesAndNames)
{
    struct Case
    {
        DesktopLang lang;
        const char *rawValue;
        const char *acceptLanguage;
        const char *locale;
        const char *nativeName;
    };
    const std::vector<Case> cases{
        {DesktopLang::vi, "vi", "vi", "vi_VN", "Tiếng Việt"},
        {DesktopLang::en, "en", "en", "en_US", "English"},
        {DesktopLang::zh, "zh", "zh-Hans", "zh_CN", "简体中文"},
        {DesktopLang::es, "es", "es", "es_ES", "Español"},
        {DesktopLang::ptBR, "pt-BR", "pt-BR", "pt_BR", "Português (Brasil)"},
        {DesktopLang::fr, "fr", "fr", "fr_FR", "Français"},
        {DesktopLang::ko, "ko", "ko", "ko_KR", "한국어"},
        {DesktopLang::id, "id", "id", "id_ID", "Bahasa Indonesia"},
        {DesktopLang::zhHant, "zh-Hant", "zh-Hant", "zh_TW", "繁體中文"},
        {DesktopLang::pl, "pl", "pl", "pl_PL", "Polski"},
    };
    // Must stop the test on a mismatch, because the loop indexes allCases with positions taken
    // from this table.
    ASSERT_EQ(cases.size(), DesktopLang::allCases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        // The order counts as well as the content: TextTable's input files and the table tests are
        // addressed by a language's index.
        EXPECT_EQ(DesktopLang::allCases[i], c.lang);
        EXPECT_EQ(c.lang.rawValue(), c.rawValue);
        EXPECT_EQ(DesktopLang::fromRawValue(QString::fromUtf8(c.rawValue)), c.lang);
        EXPECT_EQ(c.lang.acceptLanguage(), c.acceptLanguage);
        EXPECT_EQ(c.lang.locale().name(), c.locale);
        EXPECT_EQ(c.lang.nativeName(), QString::fromUtf8(c.nativeName));
    }
    // The locale names zh_CN and zh_TW do not spell out the script, so it is checked separately.
    EXPECT_EQ(DesktopLang(DesktopLang::zh).locale().script(), QLocale::SimplifiedHanScript);
    EXPECT_EQ(DesktopLang(DesktopLang::zhHant).locale().script(), QLocale::TraditionalHanScript);
    EXPECT_EQ(DesktopLang::fromRawValue(u"system"), std::nullopt);
    EXPECT_EQ(DesktopLang(DesktopLang::zhHant).displayName(DesktopLang::en), "Chinese (Traditional)");
    EXPECT_EQ(DesktopLang(DesktopLang::vi).displayName(DesktopLang::fr), "Vietnamien");
    EXPECT_EQ(DesktopLang(DesktopLang::ptBR).displayName(DesktopLang::zh), QString::fromUtf8("葡萄牙语（巴西）"));
}

} // namespace
