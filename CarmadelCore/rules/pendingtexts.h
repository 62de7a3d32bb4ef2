#pragma once

#include <QHash>
#include <QString>

// Stand-in for the text tables until they are merged: answers the key.
namespace MacText {
inline QString t(const QString &key, const QHash<QString, QString> & = {})
{
    return key;
}
} // namespace MacText
