#pragma once

#include "desktoplang.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <mutex>

// The interface texts of all languages, by key. Built from one table file per
// language: one line per key, the key, a TAB and the text. The English table
// is the index of all keys; a key it lacks does not exist in any language.
// A language's file is read the first time one of its texts is asked for, so
// that only the languages in use are held in memory.
class TextTable
{
public:
    using Args = QHash<QString, QString>;

    // `files` in case order of DesktopLang; an empty file is a missing table.
    static TextTable fromFiles(const std::array<QByteArrayView, DesktopLang::count> &files);
    // The tables built into the library, parsed once on first use.
    static const TextTable &builtIn();

    TextTable(const TextTable &) = delete;
    TextTable &operator=(const TextTable &) = delete;

    // The text of `key` in `lang` with every "{name}" of `args` filled in.
    // An unknown key answers the key itself; a missing translation answers
    // the English text. Both are reported on standard error.
    QString text(const QString &key, const Args &args, DesktopLang lang) const;

    // The keys in the order of the English table.
    QStringList keys() const { return m_keys; }

private:
    using Files = std::array<QByteArray, DesktopLang::count>;

    explicit TextTable(Files files);

    // The text of each key of `lang` at the key's index; null when missing.
    const QList<QString> &texts(DesktopLang lang) const;

    const Files m_files;
    QStringList m_keys;
    QHash<QString, qsizetype> m_index;
    mutable std::array<QList<QString>, DesktopLang::count> m_texts;
    mutable std::array<std::once_flag, DesktopLang::count> m_read;
};
