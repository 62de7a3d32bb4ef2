#pragma once

#include "texts/mactext.h"

#include <QString>

// An update step that failed, with the text shown to the user: already
// localized and filled, shown unchanged. Every update operation throws it.
struct UpdateFailure
{
    QString message;

    // The text of `key` in the interface language of this moment.
    static UpdateFailure fromKey(const QString &key, const MacText::Args &args = {}) { return {MacText::t(key, args)}; }
};
