#pragma once

#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

// The application's preferences: one JSON file of typed values with an in-memory copy.
//
// Every change is written through at once, atomically; a write that fails leaves the previous value in force. A file
// that cannot be read is set aside (never overwritten) and the store starts empty. Safe to use from any thread.
class UserDefaults
{
public:
    // The process-wide store in $XDG_CONFIG_HOME/com.morvalis.antivirus/defaults.json.
    static UserDefaults& standard();
    // Drops the process-wide store so that the next standard() reads the file afresh (tests use a new home each time).
    static void resetStandard();
    static QString standardFilePath();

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

    QString filePath() const { return m_filePath; }

private:
    void load();
    bool save(const QVariantMap& values);
    bool commit(QVariantMap values);
    QVariantMap values() const;

    const QString m_filePath;
    // Writers take m_writeMutex for the whole read-modify-write and file write, so changes are never lost and reach
    // the file in order; m_mutex guards only the in-memory copy, so readers never wait for the disk.
    QMutex m_writeMutex;
    mutable QMutex m_mutex;
    QVariantMap m_values;
};
