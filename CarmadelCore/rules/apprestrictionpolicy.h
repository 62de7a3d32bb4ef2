#pragma once

#include "childstate.h"

#include <QFlags>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

// Which applications close while a child computer is limited, which may never
// be closed or listed, and the suggestion groups the limited-app picker
// offers.
namespace AppRestrictionPolicy {

enum class Suggestion {
    games = 0x1,
    browsers = 0x2,
    videoSocial = 0x4,
};
using Suggestions = QFlags<Suggestion>;
// Every group, in the order the picker offers them.
inline constexpr std::array<Suggestion, 3> allSuggestions{Suggestion::games, Suggestion::browsers,
                                                          Suggestion::videoSocial};
// The text shown for a group, in the current interface language.
QString label(Suggestion suggestion);

// The managed list while the parents have sent none.
const QStringList &defaultBlocklist();
// The platform maker's content apps, which may be limited although every
// other "com.apple." identifier is protected.
const QSet<QString> &appleContentApps();

// The product's own apps and the platform maker's apps (except the content
// apps) are never closed, listed, offered or accepted into a managed list.
bool isProtected(const QString &bundleId);

// Whether a running application must be closed now. In allow-list mode only
// regular applications close; in block-list mode (any other mode value) every
// listed application does.
bool shouldClose(const std::optional<QString> &bundleId, bool isRegularApp, const ChildState &state, bool locked);

// The groups an installed application belongs to (possibly none or several).
Suggestions suggestions(const QString &bundleId, const QString &name);

} // namespace AppRestrictionPolicy

Q_DECLARE_OPERATORS_FOR_FLAGS(AppRestrictionPolicy::Suggestions)
