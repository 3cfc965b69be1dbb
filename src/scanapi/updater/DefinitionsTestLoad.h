#pragma once

#include <QString>

// Loads the set in a folder (its index and the files it lists) into a fresh scanning engine with the engine
// library's own loader, and compiles it: a set that passes here loads in the engine.
namespace DefinitionsTestLoad {

bool load(const QString& folder, QString* error);

} // namespace DefinitionsTestLoad
