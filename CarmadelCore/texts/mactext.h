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

} // namespace MacText
