#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Reading of the integers that version texts and manifest fields carry.
namespace VersionText {

// A signed 64-bit decimal integer: an optional "+" or "-", then one or more
// decimal digits and nothing else; nothing on any other character or on
// overflow.
std::optional<qint64> parseInteger(QStringView text);

} // namespace VersionText
