/*
 * Encodes each name and value before joining, so the separators stay unambiguous and fromLatin1
 * sees nothing but ASCII bytes.
 */
#include "queryitem.h"

#include <QStringList>
#include <QUrl>

QString encodedQuery(const QueryItems &items)
{
    QStringList pairs;
    pairs.reserve(items.size());
    for (const QueryItem &item : items) {
        pairs.append(
            QString::fromLatin1(QUrl::toPercentEncoding(item.name) + '=' + QUrl::toPercentEncoding(item.value)));
    }
    return pairs.join(u'&');
}
