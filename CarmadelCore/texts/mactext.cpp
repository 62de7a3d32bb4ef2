#include "mactext.h"

namespace MacText {

QString t(const QString &key, const Args &args)
{
    return t(key, args, DesktopLang::current());
}

QString t(const QString &key, const Args &args, DesktopLang lang)
{
    return TextTable::builtIn().text(key, args, lang);
}

} // namespace MacText
