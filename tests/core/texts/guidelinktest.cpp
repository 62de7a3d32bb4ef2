/*
 * Checks that a guide link is the configured site address followed by the language's path, for ten
 * languages.
 */
#include "texts/guidelink.h"

#include "base/buildconfig.h"

#include <gtest/gtest.h>

namespace {

TEST(GuideLink, EachLanguageHasItsGuideAddress)
{
    const std::vector<std::pair<DesktopLang, QString>> cases{
        {DesktopLang::vi, "/guide"},    {DesktopLang::en, "/en/guide"},      {DesktopLang::zh, "/zh-CN/guide"},
        {DesktopLang::es, "/es/guide"}, {DesktopLang::ptBR, "/pt-BR/guide"}, {DesktopLang::fr, "/fr/guide"},
        {DesktopLang::ko, "/ko/guide"}, {DesktopLang::id, "/id/guide"},      {DesktopLang::zhHant, "/zh-TW/guide"},
        {DesktopLang::pl, "/pl/guide"},
    };
    for (const auto &[lang, path] : cases) {
        const QUrl url = GuideLink::url(lang);
        // The joined address must carry its own scheme; a bare path would also parse as a valid
        // URL.
        EXPECT_TRUE(url.isValid() && !url.isRelative()) << path.toStdString();
        EXPECT_EQ(url.toString(), BuildConfig::guideSiteUrl + path);
    }
    // Vietnamese has no web code, which is why its path is /guide without a language part.
    EXPECT_EQ(GuideLink::webCode(DesktopLang::vi), std::nullopt);
    EXPECT_EQ(GuideLink::webCode(DesktopLang::zhHant), "zh-TW");
}

} // namespace
