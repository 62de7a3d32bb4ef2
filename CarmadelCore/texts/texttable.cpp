/*
 * Keeps each language's table as raw bytes and turns it into a list of texts when it is first
 * needed. The constructor reads the English file to give each key an index; texts() lines up every
 * other list with those indexes, and text() finds the index, picks the text and fills its
 * placeholders. The keys and indexes do not change after construction and each list is filled
 * under its own once-flag, so lookups from several threads need no other lock.
 */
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
            // Resumes just after the opening brace, not after the closing one, so that in "{x {a}"
            // the name "x {a" fails but the inner "{a}" is still found. `done` stays put, so the
            // skipped text is copied later.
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
    for (qsizetype from = 0; from < file.size();) {
        qsizetype end = file.indexOf('\n', from);
        if (end < 0)
            end = file.size();
        const QByteArrayView line = file.sliced(from, end - from);
        from = end + 1;
        const qsizetype tab = line.indexOf('\t');
        // Lines without a tab or with nothing before it are skipped. Only the first tab separates,
        // so a text may contain others.
        if (tab > 0)
            result.append({QString::fromUtf8(line.first(tab)), QString::fromUtf8(line.sliced(tab + 1))});
    }
    return result;
}

} // namespace

TextTable::TextTable(Files files)
    : m_files(std::move(files))
{
    for (const auto &[key, text] : rows(m_files[DesktopLang(DesktopLang::en).index()])) {
        // A repeated key keeps its first index, so positions in m_keys and values in m_index
        // always agree.
        if (!m_index.contains(key)) {
            m_index.insert(key, m_keys.size());
            m_keys.append(key);
        }
    }
}

TextTable TextTable::fromFiles(const std::array<QByteArrayView, DesktopLang::count> &files)
{
    // The files are parsed later, on first use, when the caller's views may no longer be valid, so
    // their bytes are copied.
    Files copies;
    for (std::size_t i = 0; i < files.size(); ++i)
        copies[i] = files[i].toByteArray();
    return TextTable(std::move(copies));
}

const TextTable &TextTable::builtIn()
{
    // The files stay where the library holds them; nothing is copied.
    static const TextTable table([] {
        Files files;
        const auto data = TextTableData::files();
        // fromRawData only borrows the bytes, so they must stay valid and unchanged for as long as
        // this static table.
        for (std::size_t i = 0; i < data.size(); ++i)
            files[i] = QByteArray::fromRawData(data[i].data(), data[i].size());
        return files;
    }());
    return table;
}

const QList<QString> &TextTable::texts(DesktopLang lang) const
{
    const auto at = lang.index();
    // A second thread asking for the same language waits here until the list is complete. The list
    // is not changed afterwards, so the returned reference stays good as long as the table.
    std::call_once(m_read[at], [this, lang, at] {
        QList<QString> &texts = m_texts[at];
        texts.resize(m_keys.size());
        for (const auto &[key, text] : rows(m_files[lang.index()])) {
            const auto index = m_index.constFind(key);
            // Keys that English lacks are ignored, and the first non-empty text of a repeated key
            // wins. An empty text counts as missing.
            if (index != m_index.constEnd() && texts[*index].isEmpty())
                texts[*index] = text;
        }
    });
    return m_texts[at];
}

QString TextTable::text(const QString &key, const Args &args, DesktopLang lang) const
{
    const auto index = m_index.constFind(key);
    if (index == m_index.constEnd()) {
        warn(QStringLiteral("MacText: thiếu khóa ") + key);
        return key;
    }
    const QString &translated = texts(lang)[*index];
    if (!translated.isEmpty())
        return filled(translated, args);
    warn(QStringLiteral("MacText: thiếu bản dịch ") + lang.rawValue() + QStringLiteral(" cho ") + key);
    // If the English text is itself empty, the result is an empty string, as there is nothing
    // further to fall back on.
    return filled(texts(DesktopLang(DesktopLang::en))[*index], args);
}
