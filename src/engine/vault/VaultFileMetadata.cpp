#include "engine/vault/VaultFileMetadata.h"

void VaultFileMetadata::deriveNameAndExtension()
{
    const QString fileName = originalFilepath.section(u'/', -1);
    // A leading dot starts a hidden file's name, not an extension.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    if (dot > 0) {
        name = fileName.left(dot);
        extension = fileName.mid(dot + 1);
    } else {
        name = fileName;
        extension.clear();
    }
}
