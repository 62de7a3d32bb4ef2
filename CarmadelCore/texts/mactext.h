#pragma once

#include "desktoplang.h"
#include "texttable.h"

#include <QHash>
#include <QString>

// Every text the application shows, looked up by key ("child.ask_title") in
// an interface language. Safe to call from any thread.
namespace MacText {

// Placeholder names without braces ("a", "b", "n", "cmd", "family") mapped to
// the values that replace them.
using Args = TextTable::Args;

// The text of `key` in the current interface language (DesktopLang::current(),
// read anew on every call), with its placeholders filled from `args`.
// Placeholders without a value stay as written. An unknown key gives the key
// itself, a missing translation the English text; both write one line to
// standard error.
QString t(const QString &key, const Args &args = {});
QString t(const QString &key, const Args &args, DesktopLang lang);

// The plural forms a language tells apart in counts of whole things. Every
// language has `other`; English, Spanish, French and Portuguese add `one`,
// Polish `one` and `few` (its "many" is its `other`).
enum class PluralForm { one, few, other };

PluralForm pluralForm(qint64 count, DesktopLang lang);

// A text that counts: the form of `key` for `count` in the language, with
// "{a}" filled by `count`. `key` holds the `other` form and "<key>_one" and
// "<key>_few" the others (the same text where a language has no such form).
QString count(const QString &key, qint64 count);
QString count(const QString &key, qint64 count, DesktopLang lang);

} // namespace MacText
