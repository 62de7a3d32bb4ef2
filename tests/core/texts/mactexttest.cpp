/*
 * Checks text lookup, placeholder filling and plural forms against the real tables, and against
 * small made-up tables where a translation has to be missing. Lookup does not fail on a gap: it
 * answers with the English text or the key itself and writes one line to standard error. Those
 * warnings are therefore part of the expected result, and standardErrorOf catches them by pointing
 * the descriptor at a temporary file while the lookup runs. Calls that pass no language use the
 * one in force at that moment.
 */
#include "texts/mactext.h"

#include "base/buildconfig.h"
#include "support/scopedguards.h"

#include <QFile>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <unistd.h>

namespace {

// What `action` writes to standard error (file descriptor 2).
QByteArray standardErrorOf(const std::function<void()> &action)
{
    QTemporaryFile capture;
    EXPECT_TRUE(capture.open());
    // Empties the stream's buffer before the switch, so that earlier output does not end up in the
    // capture.
    std::fflush(stderr);
    // Keeps a second descriptor for the real standard error; without it there would be no way back
    // after dup2 replaces number 2.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(capture.handle(), STDERR_FILENO);
    action();
    // Flushes while descriptor 2 still points at the file, otherwise buffered text would go to the
    // real standard error and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Opened again by name to read from the start: the writes moved the offset that descriptor 2
    // shares with the capture's own handle.
    QFile written(capture.fileName());
    EXPECT_TRUE(written.open(QIODevice::ReadOnly));
    return written.readAll();
}

// Builds a table from two file texts, each placed at its language's index. The other languages
// keep empty views, so they have no entries of their own.
TextTable fixtureTable(QByteArrayView english, QByteArrayView korean)
{
    std::array<QByteArrayView, DesktopLang::count> files;
    files[DesktopLang(DesktopLang::en).index()] = english;
    files[DesktopLang(DesktopLang::ko).index()] = korean;
    return TextTable::fromFiles(files);
}

TEST(MacText, KnownKeysInSeveralLanguages)
{
    // The lookups run inside the capture, so one comparison afterwards shows that none of them
    // warned.
    const QByteArray warnings = standardErrorOf([] {
        EXPECT_EQ(MacText::t("settings.title", {}, DesktopLang::en), "Settings");
        EXPECT_EQ(MacText::t("settings.title", {}, DesktopLang::vi), "Cài đặt");
        EXPECT_EQ(MacText::t("gate.minus", {{"n", "5"}}, DesktopLang::vi), "−5 phút");
        EXPECT_EQ(MacText::t("register.resend_in", {{"a", "30"}}, DesktopLang::en), "Resend in 30s");
        EXPECT_EQ(MacText::t("miruk.t10", {{"a", "10"}}, DesktopLang::vi), "Còn 10 phút nữa nhé!");
        EXPECT_EQ(MacText::t("seen.day", {{"a", "2"}}, DesktopLang::ptBR), "há 2 dias");
        EXPECT_EQ(MacText::t("gate.leave_confirm_named", {{"family", "Nguyễn"}}, DesktopLang::zhHant),
                  "這台電腦將離開家庭「Nguyễn」？");
    });
    EXPECT_EQ(warnings, "");
}

TEST(MacText, UnknownKeyAnswersTheKeyAndReportsIt)
{
    // Two of these sit just beside real keys: miruk has t0, t1, t5 and t10 but no t2, and weekdays
    // run from 1 to 7. An empty key is reported too, leaving a space before the line feed.
    const std::vector<std::pair<QString, QByteArray>> cases{
        {"no.such.key", "MacText: thiếu khóa no.such.key\n"},
        {"miruk.t2", "MacText: thiếu khóa miruk.t2\n"},
        {"weekday.short0", "MacText: thiếu khóa weekday.short0\n"},
        {"", "MacText: thiếu khóa \n"},
    };
    for (const auto &[key, line] : cases) {
        QString text;
        // Captured by name: clang 14 cannot capture a structured binding.
        EXPECT_EQ(standardErrorOf([&text, &asked = key] {
                      text = MacText::t(asked, {{"a", "5"}}, DesktopLang::fr);
                  }),
                  line);
        // The key comes back as it was asked for, and the argument passed along has no effect.
        EXPECT_EQ(text, key);
    }
}

TEST(MacText, MissingTranslationFallsBackToEnglishAndReportsIt)
{
    // The Korean text has bye but lacks greet, so one key falls back and the other does not.
    const TextTable table = fixtureTable("greet\tHello {a}\nbye\tBye\n", "bye\tAnnyeong\n");
    QString text;
    const QByteArray warnings = standardErrorOf([&] { text = table.text("greet", {{"a", "Mai"}}, DesktopLang::ko); });
    // The English fallback still has its placeholders filled.
    EXPECT_EQ(text, "Hello Mai");
    EXPECT_EQ(warnings, "MacText: thiếu bản dịch ko cho greet\n");
    EXPECT_EQ(table.text("bye", {}, DesktopLang::ko), "Annyeong");
}

TEST(MacText, PlaceholdersAreFilledInOnePass)
{
    struct Case
    {
        QString key;
        MacText::Args args;
        QString expected;
    };
    // A placeholder without an argument stays visible, as in "2 h {b} min", and an argument
    // without a placeholder is ignored. One pass matters for values that contain braces: filling a
    // and then b in turn would make "{b} h 5 min" into "5 h 5 min".
    const std::vector<Case> cases{
        {"dur.hm", {{"a", "2"}, {"b", "5"}}, "2 h 5 min"},
        {"dur.hm", {{"a", "2"}}, "2 h {b} min"},
        {"seen.now", {{"a", "3"}}, "Just now"},
        {"self.applied", {{"cmd", "Lock now"}}, "Lock now: applied on this computer."},
        // A value from outside that looks like a placeholder stays as it is,
        // whichever order the arguments come in.
        {"dur.hm", {{"a", "{b}"}, {"b", "5"}}, "{b} h 5 min"},
        {"dur.hm", {{"a", "1"}, {"b", "{a}"}}, "1 h {a} min"},
        {"parent.req_body", {{"a", "Tom {b}"}, {"b", "15"}}, "Tom {b} asked for 15 more min"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MacText::t(c.key, c.args, DesktopLang::en), c.expected) << c.key.toStdString();

    // A repeated placeholder is filled at both places. In "{{a}} {a" only the inner {a} is
    // complete, so the outer braces and the unclosed one remain.
    const TextTable table = fixtureTable("twice\t{a} and {a}\nbraces\t{{a}} {a\n", {});
    EXPECT_EQ(table.text("twice", {{"a", "x"}}, DesktopLang::en), "x and x");
    EXPECT_EQ(table.text("braces", {{"a", "1"}}, DesktopLang::en), "{1} {a");
}

// Counts take the language's plural form, with the count in place; every
// counting key has its forms in every table (no lookup warns).
TEST(MacText, CountsTakeTheLanguagesPluralForm)
{
    // The rows cover where languages part ways. Zero takes the plural in English but the singular
    // in French. Polish has three forms: 3 and 22 share one, while 5 and 12 share another, so
    // looking at the last digit alone would get 12 wrong. Vietnamese puts no plural mark on the
    // noun.
    const struct
    {
        DesktopLang lang;
        qint64 count;
        const char *text;
    } cases[] = {
        {DesktopLang::en, 1, "1 time slot on"},
        {DesktopLang::en, 0, "0 time slots on"},
        {DesktopLang::en, 2, "2 time slots on"},
        {DesktopLang::fr, 0, "0 plage horaire active"},
        {DesktopLang::fr, 2, "2 plages horaires actives"},
        {DesktopLang::pl, 1, "1 przedział czasu włączony"},
        {DesktopLang::pl, 3, "3 przedziały czasu włączone"},
        {DesktopLang::pl, 5, "5 przedziałów czasu włączonych"},
        {DesktopLang::pl, 12, "12 przedziałów czasu włączonych"},
        {DesktopLang::pl, 22, "22 przedziały czasu włączone"},
        {DesktopLang::vi, 1, "1 khung giờ đang bật"},
    };
    for (const auto &c : cases) {
        const QByteArray warnings = standardErrorOf([&] {
            EXPECT_EQ(MacText::count(QStringLiteral("schedule.count"), c.count, c.lang), QString::fromUtf8(c.text))
                << c.lang.rawValue().toStdString() << ' ' << c.count;
        });
        EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
    }
    // The same count can change more than the noun: in Polish the verb differs too, Zostały for 4
    // and Zostało for 7.
    const struct
    {
        const char *key;
        DesktopLang lang;
        qint64 count;
        const char *text;
    } counted[] = {
        {"notice.apps_count", DesktopLang::en, 1, "1 app is on the list now."},
        {"child.sum_block", DesktopLang::en, 1, "When limited, 1 app chosen by your parents will be closed"},
        {"child.sum_allow", DesktopLang::es, 1,
         "Con límites activos, solo se puede abrir 1 app que permiten tus padres"},
        {"seen.day", DesktopLang::en, 1, "1 day ago"},
        {"seen.day", DesktopLang::pl, 1, "1 dzień temu"},
        {"seen.day", DesktopLang::pl, 3, "3 dni temu"},
        {"miruk.t10", DesktopLang::en, 1, "1 minute left!"},
        {"miruk.t10", DesktopLang::pl, 4, "Zostały jeszcze 4 min!"},
        {"miruk.t10", DesktopLang::pl, 7, "Zostało jeszcze 7 min!"},
        {"miruk.t5", DesktopLang::ptBR, 1, "Só falta 1 minuto!"},
    };
    for (const auto &c : counted)
        EXPECT_EQ(MacText::count(QLatin1StringView(c.key), c.count, c.lang), QString::fromUtf8(c.text))
            << c.key << ' ' << c.lang.rawValue().toStdString() << ' ' << c.count;
    for (const DesktopLang lang : DesktopLang::allCases) {
        for (const char *key : {"menu.pending_requests", "apps.selected_count", "schedule.count", "notice.apps_count",
                                "child.sum_allow", "child.sum_block", "miruk.t10", "miruk.t5", "seen.day"}) {
            // Between them these counts reach the singular, few and many forms of Polish, the
            // language here with the most forms.
            for (const qint64 count : {0, 1, 2, 5}) {
                // The text itself is discarded; a missing form shows up as a warning.
                const QByteArray warnings
                    = standardErrorOf([&] { (void)MacText::count(QLatin1StringView(key), count, lang); });
                EXPECT_TRUE(warnings.isEmpty()) << warnings.toStdString();
            }
        }
    }
}

// This system runs on Linux: the child's computer without a host name and the
// refused update name no Mac, in any language.
TEST(MacText, NoTextNamesTheMacForThisComputer)
{
    for (const DesktopLang lang : DesktopLang::allCases) {
        // The search is case-sensitive, so it looks for Mac with a capital letter.
        for (const char *key : {"child.default_mac_name", "upd.needs_newer_os"})
            EXPECT_FALSE(MacText::t(QLatin1StringView(key), {}, lang).contains(u"Mac"))
                << key << ' ' << lang.rawValue().toStdString();
    }
    EXPECT_EQ(MacText::t("child.default_mac_name", {}, DesktopLang::en), "Child's computer");
    EXPECT_EQ(MacText::t("upd.needs_newer_os", {}, DesktopLang::en), "The new version needs a newer system version.");
}

TEST(MacText, DefaultLanguageIsReadOnEveryCall)
{
    // German is not among the languages, so the region VN decides and the first lookup is
    // Vietnamese.
    ScopedLangEnvironment environment(std::nullopt, {"de-DE"}, "VN");
    EXPECT_EQ(MacText::t("settings.title"), "Cài đặt");
    // Changing the field is enough, since the environment's callbacks read it afresh. A value
    // cached at the first call would still give Vietnamese.
    environment.stored = "en";
    EXPECT_EQ(MacText::t("settings.title"), "Settings");
    // The stored word system names no language, so the preferred list decides: de-AT is passed
    // over and en-GB gives English.
    environment.stored = "system";
    environment.preferred = {"de-AT", "en-GB"};
    EXPECT_EQ(MacText::t("seen.day", {{"a", "3"}}), "3 days ago");
}

TEST(MacText, DownloadPageEndsTheNoPermissionText)
{
    // The address comes from the build configuration, not from an argument; only the folder is
    // passed in.
    EXPECT_EQ(MacText::t("upd.no_permission", {{"a", "/Applications"}}, DesktopLang::en),
              QStringLiteral("This account can't write to /Applications. Ask a parent (administrator account) to "
                             "update, or download the new version at ")
                  + BuildConfig::downloadPageUrl + ".");
}

} // namespace
