/*
 * Copies the base and walks the extension once, recursing only where both sides hold a QVariantMap
 * under the same key.
 */
#include "foundation/DictionaryMerge.h"

QVariantMap dictionaryByExtending(const QVariantMap& base, const QVariantMap& extension)
{
    QVariantMap result = base;
    for (auto it = extension.cbegin(); it != extension.cend(); ++it) {
        const auto existing = result.constFind(it.key());
        // Base {a: {x: 1}} with extension {a: {y: 2}} gives {a: {x: 1, y: 2}}, while extension {a:
        // 5} replaces the whole nested map.
        if (it.value().typeId() == QMetaType::QVariantMap && existing != result.cend()
            && existing.value().typeId() == QMetaType::QVariantMap)
            result.insert(it.key(), dictionaryByExtending(existing.value().toMap(), it.value().toMap()));
        else
            result.insert(it.key(), it.value());
    }
    return result;
}
