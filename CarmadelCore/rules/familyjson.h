#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <optional>

// How the family records of the parent console read the service's objects.
// A value of another kind than the field's reads as absent, and the field
// then takes its default.
namespace FamilyJson {

// A JSON string; the empty text counts as a text.
std::optional<QString> text(const QJsonObject &object, const QString &key);
// A JSON number, cut toward zero and saturated to 64 bits; a JSON boolean
// reads as 0 or 1.
std::optional<qint64> wholeNumber(const QJsonObject &object, const QString &key);
// A JSON boolean; the JSON numbers 0 and 1 read as false and true.
std::optional<bool> flag(const QJsonObject &object, const QString &key);
// A list whose elements are all texts; one element of another kind makes the
// whole list absent.
std::optional<QSet<QString>> textSet(const QJsonObject &object, const QString &key);

} // namespace FamilyJson
