#pragma once

#include <QString>

#include <optional>

// The pairing code a parent types to add a device: "CM-" and six digits.
namespace PairingCode {

// Keeps the digits 0-9 of the typed text; exactly six give "CM-" followed by
// them, anything else nothing. "CM-123 456", "cm123456" and "123456" all give
// "CM-123456".
std::optional<QString> normalize(const QString &typed);

} // namespace PairingCode
