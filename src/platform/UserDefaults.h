#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <QSet>

#include <functional>
#include <memory>
#include <optional>

// The application's preferences: one JSON file of typed values with an in-memory copy.
//
// Every change is written through at once, atomically; a write that fails leaves the previous value in force. A file
// that is not a settings file at all is set aside (never overwritten) and the store starts empty. In a settings file,
// a value that cannot be read (or that the value check refuses) is dropped alone with a log line naming its key, a
// damaged item of a list alone with its place: every other value is kept, and a copy of the file as it was is kept
// aside. Safe to use from any thread.
class UserDefaults
{
public:
    // The process-wide store in $XDG_CONFIG_HOME/com.morvalis.antivirus/defaults.json.
    static UserDefaults& standard();
    // Drops the process-wide store so that the next standard() reads the file afresh (tests use a new home each time).
    static void resetStandard();
    static QString standardFilePath();

    // What a key must hold to serve it: the value as read, mended (a part that cannot serve dropped alone, with its
    // own log line), or nothing when the whole value cannot serve its key.
    using ValueCheck = std::function<std::optional<QVariant>(const QString& key, const QVariant& value)>;
    // Installs the check for every store: applied at once to the values the process-wide store holds, and to every
    // file read later.
    static void setValueCheck(ValueCheck check);
    // The log line for a stored value, or a part of one ("key[2]", "key[2].FIELD"), dropped because it cannot be read.
    static void logDropped(const QString& what);

    explicit UserDefaults(const QString& filePath);

    bool contains(const QString& key) const;
    // An absent key gives an invalid QVariant; a stored null also gives a null QVariant but contains() is true.
    QVariant value(const QString& key) const;
    bool setValue(const QString& key, const QVariant& value);
    bool remove(const QString& key);
    // Reads, changes and writes back one key under the store's lock, so concurrent updates are never lost. The
    // function gets the current value (invalid when absent) and returns the new one; an invalid result removes the key.
    bool update(const QString& key, const std::function<QVariant(const QVariant&)>& change);

    bool boolValue(const QString& key, bool absent = false) const;
    qint64 integerValue(const QString& key, qint64 absent = 0) const;
    double doubleValue(const QString& key, double absent = 0.0) const;
    QString stringValue(const QString& key) const;
    QVariantList listValue(const QString& key) const;
    QVariantMap mapValue(const QString& key) const;
    QByteArray dataValue(const QString& key) const;

    // Whether the file held a value for the key that could not be read, dropped since and not written again.
    bool wasDropped(const QString& key) const;

    QString filePath() const { return m_filePath; }

private:
    void load();
    // Runs the value check over the values and drops what it refuses; true when anything changed.
    bool checkValues(QVariantMap& values, QSet<QString>* dropped);
    // Keeps the file as it was read aside and writes the values that could be read in its place.
    void replaceDamagedFile(const QByteArray& asRead, const QVariantMap& values);
    void applyValueCheck();
    bool save(const QVariantMap& values);
    // Writes the values and makes them the store's; the key is the one changed.
    bool commit(const QString& key, QVariantMap values);
    QVariantMap values() const;

    const QString m_filePath;
    // Writers take m_writeMutex for the whole read-modify-write and file write, so changes are never lost and reach
    // the file in order; m_mutex guards only the in-memory copy, so readers never wait for the disk.
    QMutex m_writeMutex;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    QSet<QString> m_dropped;
};
