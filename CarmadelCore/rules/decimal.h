#pragma once

#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace Decimal {

// A whole decimal number written as an optional "+" or "-" followed by the
// digits 0-9 only, within the 64-bit range. Anything else (a space, a sign
// alone, an overflow) reads as nothing.
std::optional<qint64> parseInteger(QStringView text);

} // namespace Decimal
