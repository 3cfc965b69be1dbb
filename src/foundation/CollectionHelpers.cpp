/*
 * Drops repeated maps from a list in one pass, remembering the values already met in a set.
 */
#include "foundation/CollectionHelpers.h"

#include <QSet>
#include <QVariantMap>

namespace CollectionHelpers {

QVariantList filterObjectsByKey(const QVariantList& list, const QString& key)
{
    QVariantList kept;
    QSet<QString> seen;
    for (const QVariant& item : list) {
        // An item that is no map converts to an empty one, lacks the key and is kept.
        const QVariantMap map = item.toMap();
        if (!map.contains(key)) {
            kept.append(item);
            continue;
        }
        const QString value = map.value(key).toString();
        if (seen.contains(value))
            continue;
        seen.insert(value);
        kept.append(item);
    }
    return kept;
}

} // namespace CollectionHelpers
