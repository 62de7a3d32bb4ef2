/*
 * Checks the translation files in the source tree, then checks that the built-in table holds the
 * same texts. The files are read and parsed once, in the order of allCases, and shared by the
 * tests. English is the reference: its keys are checked for uniqueness and shape, and the other
 * tables are compared with it for keys, order, placeholders and special characters. The parser
 * here is lenient, so the format itself is tested on the raw bytes and lines.
 */
#include "texts/texttable.h"

#include "base/buildconfig.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <map>
#include <vector>

// The table files as they are kept in the source tree, one per language:
// "key<TAB>text" lines in the order of the English table, ending with a line
// feed, UTF-8.
namespace {

// The list of keys keeps order and repeats, which the hash loses; the raw bytes are kept for
// checks on line endings and encoding.
struct TableFile
{
    DesktopLang lang;
    QByteArray bytes;
    QStringList keys;
    QHash<QString, QString> texts;
};

const std::vector<TableFile> &tableFiles()
{
    static const std::vector<TableFile> files = [] {
        std::vector<TableFile> read;
        // This order is what lets table() find a language by its index.
        for (const DesktopLang lang : DesktopLang::allCases) {
            QFile file(QDir(TEXT_TABLES_DIR).filePath(lang.rawValue() + ".tsv"));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            TableFile parsed{lang, file.readAll(), {}, {}};
            // Skipping empty parts drops the piece after the final line feed. It would hide blank
            // lines as well, so those are looked for in the bytes.
            for (const QString &line : QString::fromUtf8(parsed.bytes).split('\n', Qt::SkipEmptyParts)) {
                const QString key = line.section('\t', 0, 0);
                parsed.keys.append(key);
                // Takes what follows the first tab, further tabs included. If a key is repeated,
                // the later text replaces the earlier one.
                parsed.texts.insert(key, line.section('\t', 1));
            }
            read.push_back(parsed);
        }
        return read;
    }();
    return files;
}

const TableFile &table(DesktopLang lang)
{
    return tableFiles()[lang.index()];
}

const TableFile &english()
{
    return table(DesktopLang::en);
}

std::string nameOf(const TableFile &file, const QString &key = {})
{
    return (file.lang.rawValue() + ' ' + key).toStdString();
}

// The placeholders of a text, "{a}", "{b}", … in order of appearance, and the
// download page's marker.
QStringList placeholders(const QString &text)
{
    static const QRegularExpression pattern(R"(\{[^{}]*\}|@[A-Z_]+@)");
    QStringList found;
    for (const QRegularExpressionMatch &match : pattern.globalMatch(text))
        found.append(match.captured());
    // Sorting lets a translation put its placeholders in another order, while a dropped, added or
    // repeated one still makes the lists differ.
    found.sort();
    return found;
}

TEST(TextTables, EnglishHoldsEveryKeyOnce)
{
    const QStringList &keys = english().keys;
    // A set drops repeats, so the sizes agree only when no key occurs twice.
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    static const QRegularExpression keyPattern(R"(^[a-z]+\.[a-z0-9_]+$)");
    for (const QString &key : keys)
        EXPECT_TRUE(keyPattern.match(key).hasMatch()) << key.toStdString();
    // These keys are asked for one by one because other code can put them together from a stem and
    // a number, where a search for the full key would not find them.
    for (const QString &suffix : {u"0"_qs, u"1"_qs, u"5"_qs, u"10"_qs}) {
        EXPECT_TRUE(keys.contains("miruk.t" + suffix));
        EXPECT_TRUE(keys.contains("miruk.m" + suffix));
    }
    for (int day = 1; day <= 7; ++day)
        EXPECT_TRUE(keys.contains("weekday.short" + QString::number(day)));
}

TEST(TextTables, EveryTableHasTheEnglishKeysInOrderOnOneLineEach)
{
    for (const TableFile &file : tableFiles()) {
        EXPECT_TRUE(file.bytes.endsWith('\n') && !file.bytes.endsWith("\n\n")) << nameOf(file);
        EXPECT_FALSE(file.bytes.contains('\r') || file.bytes.contains("\n\n")) << nameOf(file);
        // Decoding to a string replaces bad bytes without complaint, so a decoder that remembers
        // errors is used. It does its work only when the result is turned into a QString, hence
        // the cast whose value is thrown away.
        QStringDecoder decoder(QStringDecoder::Utf8);
        (void)QString(decoder.decode(file.bytes));
        EXPECT_FALSE(decoder.hasError()) << nameOf(file);
        // Equal lists also carry the English table's uniqueness over to the other tables.
        EXPECT_EQ(file.keys, english().keys) << nameOf(file);
        for (const QString &line : QString::fromUtf8(file.bytes).split('\n', Qt::SkipEmptyParts))
            EXPECT_EQ(line.count('\t'), 1) << nameOf(file, line);
        for (const auto &[key, text] : file.texts.asKeyValueRange()) {
            EXPECT_FALSE(text.isEmpty()) << nameOf(file, key);
            EXPECT_EQ(text, text.trimmed()) << nameOf(file, key);
        }
    }
}

TEST(TextTables, TranslationsKeepPlaceholdersNamesAndTypography)
{
    // Characters that must come through every translation as often as in the
    // English text: the minus sign, the menu-path arrow, separators and the
    // en dash of digit ranges.
    const QStringList kept{QString(QChar(0x2212)), "›", "•", "·", "–", "Carmadel", "Miruk"};
    for (const TableFile &file : tableFiles()) {
        for (const QString &key : english().keys) {
            // Indexing a const QHash gives an empty text for a missing key and inserts nothing.
            const QString &source = english().texts[key];
            const QString &text = file.texts[key];
            EXPECT_EQ(placeholders(text), placeholders(source)) << nameOf(file, key);
            for (const QString &mark : kept)
                EXPECT_EQ(text.count(mark), source.count(mark)) << nameOf(file, key) << ' ' << mark.toStdString();
            EXPECT_FALSE(text.contains(QChar(0x2026))) << nameOf(file, key) << ": an ellipsis is three full stops";
        }
        // These must begin with the true minus sign, U+2212; a plain hyphen fails.
        for (const QString &key : {u"gate.minus"_qs, u"common.minus_min"_qs})
            EXPECT_TRUE(file.texts[key].startsWith(QChar(0x2212))) << nameOf(file, key);
        for (const QString &key : {u"gate.plus"_qs, u"common.plus_min"_qs})
            EXPECT_TRUE(file.texts[key].startsWith('+')) << nameOf(file, key);
    }
}

TEST(TextTables, BuiltInTablesAreTheFiles)
{
    const TextTable &builtIn = TextTable::builtIn();
    EXPECT_EQ(builtIn.keys(), english().keys);
    for (const TableFile &file : tableFiles()) {
        // No arguments are passed, so placeholders such as {a} stay in the text and can be
        // compared with the file. The download marker is the one difference, as the built-in table
        // already holds the address in its place.
        for (const auto &[key, text] : file.texts.asKeyValueRange()) {
            QString expected = text;
            expected.replace("@CARMADEL_DOWNLOAD_PAGE_URL@", BuildConfig::downloadPageUrl);
            EXPECT_EQ(builtIn.text(key, {}, file.lang), expected) << nameOf(file, key);
        }
    }
}

} // namespace
