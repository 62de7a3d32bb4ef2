#pragma once

#include <QList>
#include <QString>

// One name/value item of a URL query.
struct QueryItem
{
    QString name;
    QString value;

    bool operator==(const QueryItem &) const = default;
};

using QueryItems = QList<QueryItem>;

// The items joined as "name=value&…" in their order, every character outside
// the unreserved set percent-encoded (so "&", "=", "+" and "%" in a value stay
// part of that value).
QString encodedQuery(const QueryItems &items);
