#pragma once

#include <QVariantMap>

// Deep merge of two dictionaries: nested dictionaries are merged key by key (to any depth); every other value of the
// extension replaces the base's value whole.
QVariantMap dictionaryByExtending(const QVariantMap& base, const QVariantMap& extension);
