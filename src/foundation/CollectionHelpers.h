#pragma once

#include <QString>
#include <QVariantList>

namespace CollectionHelpers {

// The maps of the list in order, keeping only the first of those with the same value (as text) under the key. Maps
// without the key are all kept: there is nothing to tell them apart by.
QVariantList filterObjectsByKey(const QVariantList& list, const QString& key);

} // namespace CollectionHelpers
