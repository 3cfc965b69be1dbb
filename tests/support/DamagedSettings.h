#pragma once

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <functional>

namespace hx::test {

// Changes one stored value of a settings file in its JSON form, as a disk fault or a hand edit would: the edit gets
// the stored value (undefined when absent) and returns what the file holds instead; every other byte of the values
// stays as the store wrote it. False when the file is not a settings file.
inline bool editSetting(const QString& path, const QString& key, const std::function<QJsonValue(QJsonValue)>& edit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    QJsonObject values = root.value(u"values").toObject();
    QJsonObject stored = values.value(u"dict").toObject();
    const QJsonValue edited = edit(stored.value(key));
    if (root.isEmpty() || edited.isUndefined())
        return false;
    stored.insert(key, edited);
    values.insert(QStringLiteral("dict"), stored);
    root.insert(QStringLiteral("values"), values);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(root).toJson()) > 0;
}

// Puts raw JSON in place of one stored value.
inline bool damageSetting(const QString& path, const QString& key, const QByteArray& rawJson)
{
    const QJsonArray wrapped = QJsonDocument::fromJson("[" + rawJson + "]").array();
    return wrapped.size() == 1 && editSetting(path, key, [&wrapped](const QJsonValue&) { return wrapped.at(0); });
}

} // namespace hx::test
