// Placeholders filled with text from outside (names, notes, server messages).
// The input's first line holds the values of "a", "b", "n", "cmd" and
// "family", separated by tabs; the rest is a text table ("key", a tab, the
// text, one per line), so the texts themselves vary too.
#include "fuzzsupport.h"

#include "texts/mactext.h"
#include "texts/texttable.h"

#include <array>
#include <functional>

namespace {

const QStringList names{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("n"), QStringLiteral("cmd"),
                        QStringLiteral("family")};

// Stands for the i-th value: a character no table and no value holds.
QString marker(qsizetype i)
{
    return QString(QChar(char16_t(0xE000 + i)));
}

bool holdsMarker(const QString &text)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (text.contains(marker(i)))
            return true;
    }
    return false;
}

// Filling is one pass: the text filled with the values is the text filled
// with markers, each marker then replaced by its value. A value that holds
// "{b}" is never filled in turn.
void checkOnePass(const std::function<QString(const TextTable::Args &)> &text, const TextTable::Args &args)
{
    if (holdsMarker(text({})))
        return;
    TextTable::Args markers;
    for (auto it = args.cbegin(); it != args.cend(); ++it)
        markers.insert(it.key(), marker(names.indexOf(it.key())));
    const QString withMarkers = text(markers);
    QString expected;
    for (const QChar c : withMarkers) {
        const qsizetype index = c.unicode() - 0xE000;
        expected += index >= 0 && index < names.size() ? args.value(names[index]) : QString(c);
    }
    FUZZ_CHECK(text(args) == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray input = Fuzz::bytes(data, size);
    const qsizetype lineEnd = input.indexOf('\n');
    const QStringList values = QString::fromUtf8(input.first(lineEnd < 0 ? input.size() : lineEnd)).split(u'\t');
    TextTable::Args args;
    for (qsizetype i = 0; i < values.size() && i < names.size(); ++i) {
        if (!holdsMarker(values[i]))
            args.insert(names[i], values[i]);
    }

    // A table read from the rest of the input, in English.
    std::array<QByteArrayView, DesktopLang::count> files{};
    files[DesktopLang(DesktopLang::en).index()]
        = lineEnd < 0 ? QByteArrayView() : QByteArrayView(input).sliced(lineEnd + 1);
    const TextTable table = TextTable::fromFiles(files);
    for (const QString &key : table.keys())
        checkOnePass([&](const TextTable::Args &filling) { return table.text(key, filling, DesktopLang::en); }, args);

    // A built-in text in every language.
    const QStringList keys = TextTable::builtIn().keys();
    const QString &key = keys[qsizetype(qHash(input) % std::size_t(keys.size()))];
    for (const DesktopLang lang : DesktopLang::allCases)
        checkOnePass([&](const TextTable::Args &filling) { return MacText::t(key, filling, lang); }, args);
    return 0;
}
