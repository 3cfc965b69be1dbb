#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <optional>

// One exclusion from scanning, and (through the static members) the stored list of them, its process-wide cached
// copy and the matcher that the scanners ask for every path.
class AvAllowedItem
{
public:
    enum Type
    {
        AvAllowedTypeNone = -1,
        AvAllowedTypeEntireFolder = 0,
        AvAllowedTypeFileByPath = 1,
        AvAllowedTypeFileByName = 2,
        AvAllowedTypeDomain = 3,
    };

    // A fresh identifier and no type yet.
    AvAllowedItem();
    AvAllowedItem(const QString& name, int type);

    QString modelID;
    // Null when not set. A name given as bytes that are not valid UTF-8 reads here with replacement characters; the
    // bytes themselves are kept beside it, stored as "nameBytes", and are what the matcher compares.
    QString name;
    std::optional<double> addedTimestamp;
    int type = AvAllowedTypeNone;
    bool uiSelected = false;

    // The name as a file system's exact bytes, which need not be valid UTF-8.
    void setNameBytes(const QByteArray& bytes);
    QByteArray nameBytes() const;

    void saveModel() const;
    void deleteModel() const;
    QString description() const;

    QVariantMap toArchive() const;
    static AvAllowedItem fromArchive(const QVariantMap& object);

    static QList<AvAllowedItem> loadModels();
    static QList<AvAllowedItem> getModelsCachedRefresh(bool refresh);
    static std::optional<AvAllowedItem> loadModelById(const QString& modelID);
    static void storeModels(const QList<AvAllowedItem>& items);
    static void deleteModelsByIDs(const QStringList& ids);
    static void deleteAll();

    // True when the path must not be scanned: it is gone, or one of the program's own files (AvOwnFiles, by where it
    // lies), or an allowed item matches it. The byte form is the file system's exact name (which need not be
    // valid UTF-8); the text form is for callers that only have text.
    static bool skipPath(const QByteArray& path);
    static bool skipPath(const QString& path);

    // What a file-by-name entry compares with: the last path component without its last extension ("report.tar.gz"
    // gives "report.tar"; ".profile" stays whole).
    static QString fileNameWithoutExtension(const QString& path);

private:
    class Cache;
    static std::atomic<std::shared_ptr<const Cache>>& cachedList();
    static std::shared_ptr<const Cache> cache(bool refresh);
    static void replaceCache(const QList<AvAllowedItem>& items);
    static bool writeModels(const QList<AvAllowedItem>& items);

    // Set only for a name that is not valid UTF-8, and used only while `name` is still its readable form.
    QByteArray m_nameBytes;
};
