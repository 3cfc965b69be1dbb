#pragma once

#include <QString>
#include <QStringList>

// Loads a set of database files into a fresh scanning engine, the way the engine library will, and compiles it:
// a set that passes here will load after installation.
namespace DefinitionsTestLoad {

bool load(const QStringList& paths, QString* error);

} // namespace DefinitionsTestLoad
