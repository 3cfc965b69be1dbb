#pragma once

#include <QString>

// The record of one file kept in the vault.
struct VaultFileMetadata
{
    QString uid; // a UUID: the identity and the name of the encrypted file
    QString originalFilepath; // where the file came from
    quint64 originalSize = 0; // bytes
    quint64 dateAdded = 0; // whole seconds since 1970
    QString detectionType; // free text given by the caller
    QString categoryUid;
    QString name; // the original file name without its extension; derived from originalFilepath, not stored
    QString extension; // derived from originalFilepath, not stored
    bool selected = false; // a list's check mark, not stored

    // Sets name and extension from originalFilepath's last component.
    void deriveNameAndExtension();

    bool operator==(const VaultFileMetadata& other) const = default;
};
