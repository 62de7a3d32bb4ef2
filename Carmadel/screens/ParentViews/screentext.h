#pragma once

#include "texts/mactext.h"

// The parent screens look their texts up by key on every draw.
namespace ScreenText {

inline QString text(const char *key, const MacText::Args &args = {})
{
    return MacText::t(QString::fromLatin1(key), args);
}

} // namespace ScreenText
