#pragma once

#include "texts/mactext.h"

// The one lookup of the screens, the sheets and the desktop: a text by its
// key in the current interface language, read on every draw.
namespace ScreenText {

inline QString text(const char *key, const MacText::Args &args = {})
{
    return MacText::t(QString::fromLatin1(key), args);
}

} // namespace ScreenText
