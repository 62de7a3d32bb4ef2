#pragma once

#include "desktoplang.h"

#include <QString>
#include <QUrl>

#include <optional>

// The web guide in each interface language, on the site set at build time.
namespace GuideLink {

// The language's path code on the web site; Vietnamese, the site's own
// language, has none.
std::optional<QString> webCode(DesktopLang lang);
// The site followed by "/guide", or by "/<code>/guide".
QUrl url(DesktopLang lang);
// Whether the build has a guide site: the placeholder under the reserved
// name "invalid", which a build has until the makers set theirs, is none.
bool available();

} // namespace GuideLink
