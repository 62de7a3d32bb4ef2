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
        for (const DesktopLang lang : DesktopLang::allCases) {
            QFile file(QDir(TEXT_TABLES_DIR).filePath(lang.rawValue() + ".tsv"));
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            TableFile parsed{lang, file.readAll(), {}, {}};
            for (const QString &line : QString::fromUtf8(parsed.bytes).split('\n', Qt::SkipEmptyParts)) {
                const QString key = line.section('\t', 0, 0);
                parsed.keys.append(key);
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
    found.sort();
    return found;
}

TEST(TextTables, EnglishHoldsEveryKeyOnce)
{
    const QStringList &keys = english().keys;
    EXPECT_EQ(keys.size(), 398);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    static const QRegularExpression keyPattern(R"(^[a-z]+\.[a-z0-9_]+$)");
    for (const QString &key : keys)
        EXPECT_TRUE(keyPattern.match(key).hasMatch()) << key.toStdString();
    for (const QString suffix : {"0", "1", "5", "10"}) {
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
        QStringDecoder decoder(QStringDecoder::Utf8);
        (void)QString(decoder.decode(file.bytes));
        EXPECT_FALSE(decoder.hasError()) << nameOf(file);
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
            const QString &source = english().texts[key];
            const QString &text = file.texts[key];
            EXPECT_EQ(placeholders(text), placeholders(source)) << nameOf(file, key);
            for (const QString &mark : kept)
                EXPECT_EQ(text.count(mark), source.count(mark)) << nameOf(file, key) << ' ' << mark.toStdString();
            EXPECT_FALSE(text.contains(QChar(0x2026))) << nameOf(file, key) << ": an ellipsis is three full stops";
        }
        for (const QString key : {"gate.minus", "common.minus_min"})
            EXPECT_TRUE(file.texts[key].startsWith(QChar(0x2212))) << nameOf(file, key);
        for (const QString key : {"gate.plus", "common.plus_min"})
            EXPECT_TRUE(file.texts[key].startsWith('+')) << nameOf(file, key);
    }
}

TEST(TextTables, RowsGivenInEveryLanguageAreKeptAsGiven)
{
    const QStringList keys{"dur.hm", "seen.day", "gate.minus", "self.applied", "gate.leave_confirm_named",
                           "child.ask_title", "weekday.short1", "weekday.short2", "weekday.short3",
                           "weekday.short4", "weekday.short5", "weekday.short6", "weekday.short7"};
    const std::map<DesktopLang::Value, QStringList> rows{
        {DesktopLang::vi,
         {"{a} giờ {b} phút", "{a} ngày trước", "−{n} phút", "{cmd}: đã áp dụng trên máy này.",
          "Máy sẽ rời gia đình {family}?", "Xin ba mẹ thêm thời gian", "T2", "T3", "T4", "T5", "T6", "T7", "CN"}},
        {DesktopLang::en,
         {"{a} h {b} min", "{a} days ago", "−{n} min", "{cmd}: applied on this computer.",
          "This computer will leave the family {family}?", "Ask parents for more time", "Mon", "Tue", "Wed",
          "Thu", "Fri", "Sat", "Sun"}},
        {DesktopLang::zh,
         {"{a} 小时 {b} 分钟", "{a} 天前", "−{n} 分钟", "{cmd}：已在这台电脑上生效。",
          "这台电脑将退出家庭“{family}”？", "向家长申请更多时间", "周一", "周二", "周三", "周四", "周五",
          "周六", "周日"}},
        {DesktopLang::es,
         {"{a} h {b} min", "hace {a} días", "−{n} min", "{cmd}: aplicado en esta computadora.",
          "¿Esta computadora saldrá de la familia {family}?", "Pedir más tiempo", "Lu", "Ma", "Mi", "Ju", "Vi",
          "Sá", "Do"}},
        {DesktopLang::ptBR,
         {"{a} h {b} min", "há {a} dias", "−{n} min", "{cmd}: aplicado neste computador.",
          "Este computador sairá da família {family}?", "Pedir mais tempo aos pais", "Seg", "Ter", "Qua", "Qui",
          "Sex", "Sáb", "Dom"}},
        {DesktopLang::fr,
         {"{a} h {b} min", "il y a {a} jours", "−{n} min", "{cmd} : appliqué sur cet ordinateur.",
          "Cet ordinateur va quitter la famille {family} ?", "Demander plus de temps", "Lun", "Mar", "Mer", "Jeu",
          "Ven", "Sam", "Dim"}},
        {DesktopLang::ko,
         {"{a}시간 {b}분", "{a}일 전", "−{n}분", "{cmd}: 이 컴퓨터에 적용했어요.", "이 컴퓨터가 {family} 가족에서 나갈까요?",
          "부모님께 시간 더 요청", "월", "화", "수", "목", "금", "토", "일"}},
        {DesktopLang::id,
         {"{a} jam {b} mnt", "{a} hari lalu", "−{n} mnt", "{cmd}: diterapkan di komputer ini.",
          "Komputer ini akan keluar dari keluarga {family}?", "Minta waktu ke orang tua", "Sen", "Sel", "Rab",
          "Kam", "Jum", "Sab", "Min"}},
        {DesktopLang::zhHant,
         {"{a} 小時 {b} 分鐘", "{a} 天前", "−{n} 分鐘", "{cmd}：已在這台電腦上生效。",
          "這台電腦將離開家庭「{family}」？", "請爸媽多給一點時間", "週一", "週二", "週三", "週四", "週五",
          "週六", "週日"}},
        {DesktopLang::pl,
         {"{a} godz. {b} min", "{a} dni temu", "−{n} min", "{cmd}: zastosowano na tym komputerze.",
          "Ten komputer opuści rodzinę {family}?", "Poproś o więcej czasu", "Pn", "Wt", "Śr", "Cz", "Pt", "So",
          "Nd"}},
    };
    for (const TableFile &file : tableFiles()) {
        const QStringList &expected = rows.at(file.lang.value());
        for (qsizetype i = 0; i < keys.size(); ++i)
            EXPECT_EQ(file.texts[keys[i]], expected[i]) << nameOf(file, keys[i]);
    }
}

TEST(TextTables, VietnameseMascotAndHeadlineRows)
{
    const TableFile &vietnamese = table(DesktopLang::vi);
    const std::vector<std::pair<QString, QString>> rows{
        {"miruk.t0", "Đến giờ nghỉ rồi!"},
        {"miruk.m0", "Miruk chào con, hẹn gặp lại sau nhé."},
        {"miruk.t1", "Còn 1 phút nữa là nghỉ"},
        {"miruk.m1", "Con chuẩn bị chào tạm biệt trò chơi và video nhé."},
        {"miruk.t5", "Còn {a} phút nữa thôi!"},
        {"miruk.m5", "Miruk vẫy tay nhắc con lưu lại bài đang làm nhé."},
        {"miruk.t10", "Còn {a} phút nữa nhé!"},
        {"miruk.m10", "Con chơi nốt rồi mình chuẩn bị nghỉ nha."},
        {"child.head_paused", "Ba mẹ đã tắt giới hạn"},
        {"child.head_manual", "Ba mẹ đã bật giới hạn"},
        {"apps.sugg_games", "Trò chơi"},
        {"apps.sugg_browsers", "Trình duyệt"},
        {"apps.sugg_video", "Video, mạng xã hội"},
    };
    for (const auto &[key, text] : rows)
        EXPECT_EQ(vietnamese.texts[key], text) << key.toStdString();
}

TEST(TextTables, BuiltInTablesAreTheFiles)
{
    const TextTable &builtIn = TextTable::builtIn();
    EXPECT_EQ(builtIn.keys(), english().keys);
    for (const TableFile &file : tableFiles()) {
        for (const auto &[key, text] : file.texts.asKeyValueRange()) {
            QString expected = text;
            expected.replace("@CARMADEL_DOWNLOAD_PAGE_URL@", BuildConfig::downloadPageUrl);
            EXPECT_EQ(builtIn.text(key, {}, file.lang), expected) << nameOf(file, key);
        }
    }
}

} // namespace
