#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <optional>

// SHA-256 of a stream, read in slices of 1 MiB so that a file is never held
// in memory as a whole.
namespace Sha256 {

inline constexpr qint64 sliceSize = 1'048'576;

// 64 lower-case hexadecimal digits; nothing when a read fails.
std::optional<QString> hexOf(QIODevice &device);
// Exactly 64 digits 0 to 9 and a to f: how digests are written.
bool isHexDigest(const QString &text);
// Of bytes in memory.
QString hexOf(const QByteArray &bytes);

} // namespace Sha256
