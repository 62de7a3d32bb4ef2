#include "texttable.h"

#include "texttabledata.h"

#include <QByteArray>

#include <cstdio>
#include <utility>

namespace {

void warn(const QString &line)
{
    // One write per line, so lines from several threads never interleave.
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

// Replaces each "{name}" whose name has a value, in one pass from left to
// right. Inserted values are never scanned again, so a device or app name that
// itself contains "{b}" is shown as it is.
QString filled(const QString &text, const TextTable::Args &args)
{
    if (args.isEmpty())
        return text;
    const QStringView source(text);
    QString result;
    result.reserve(text.size());
    qsizetype done = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = source.indexOf(QLatin1Char('{'), from);
        const qsizetype close = open < 0 ? -1 : source.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            break;
        const auto value = args.constFind(source.sliced(open + 1, close - open - 1).toString());
        if (value == args.constEnd()) {
            from = open + 1;
            continue;
        }
        result.append(source.sliced(done, open - done)).append(*value);
        done = from = close + 1;
    }
    return result.append(source.sliced(done));
}

// The (key, text) lines of one table file, in file order.
QList<std::pair<QString, QString>> rows(QByteArrayView file)
{
    QList<std::pair<QString, QString>> result;
    for (const QByteArray &line : file.toByteArray().split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0)
            result.append({QString::fromUtf8(line.first(tab)), QString::fromUtf8(line.sliced(tab + 1))});
    }
    return result;
}

} // namespace

TextTable TextTable::fromFiles(const std::array<QByteArrayView, DesktopLang::count> &files)
{
    TextTable table;
    for (const auto &[key, text] : rows(files[DesktopLang(DesktopLang::en).index()])) {
        if (!table.m_index.contains(key)) {
            table.m_index.insert(key, table.m_keys.size());
            table.m_keys.append(key);
        }
    }
    for (const DesktopLang lang : DesktopLang::allCases) {
        QList<QString> &texts = table.m_texts[lang.index()];
        texts.resize(table.m_keys.size());
        for (const auto &[key, text] : rows(files[lang.index()])) {
            const auto index = table.m_index.constFind(key);
            if (index != table.m_index.constEnd() && texts[*index].isEmpty())
                texts[*index] = text;
        }
    }
    return table;
}

const TextTable &TextTable::builtIn()
{
    static const TextTable table = fromFiles(TextTableData::files());
    return table;
}

QString TextTable::text(const QString &key, const Args &args, DesktopLang lang) const
{
    const auto index = m_index.constFind(key);
    if (index == m_index.constEnd()) {
        warn(QStringLiteral("MacText: thiếu khóa ") + key);
        return key;
    }
    const QString &translated = m_texts[lang.index()][*index];
    if (!translated.isEmpty())
        return filled(translated, args);
    warn(QStringLiteral("MacText: thiếu bản dịch ") + lang.rawValue() + QStringLiteral(" cho ") + key);
    return filled(m_texts[DesktopLang(DesktopLang::en).index()][*index], args);
}
