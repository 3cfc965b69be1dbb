#pragma once

#include "scanapi/updater/DefinitionsFetcher.h"

// Reads a definitions set from a folder of this machine, given as a file URL: only regular files, reached without
// following a link in their own name, and never more than asked for.
class FolderFetcher : public DefinitionsFetcher
{
public:
    std::optional<QByteArray> fetchTo(const QUrl& url, QIODevice* target, qint64 maxBytes, QString* error) override;
};
