#include "foundation/CollectionHelpers.h"

#include <QVariantMap>

namespace CollectionHelpers {

QVariantList filterObjectsByKey(const QVariantList& list, const QString& key)
{
    QVariantList kept;
    QVariantList seen;
    for (const QVariant& item : list) {
        const QVariant value = item.toMap().value(key);
        if (value.isValid() && !value.isNull()) {
            if (seen.contains(value))
                continue;
            seen.append(value);
        }
        kept.append(item);
    }
    return kept;
}

} // namespace CollectionHelpers
