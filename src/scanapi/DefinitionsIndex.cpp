#include "DefinitionsIndex.h"

#include "scanapi.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <set>

namespace scanapi {

namespace {

constexpr qint64 MaximumIndexSize = 4 * 1024 * 1024;

// JSON numbers are doubles: integers above 2^53 are not exact, and negative or fractional values are not sizes.
bool readCount(const QJsonValue& value, uint64_t& out)
{
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (number < 0 || number > 9007199254740992.0 || number != static_cast<double>(static_cast<uint64_t>(number)))
        return false;
    out = static_cast<uint64_t>(number);
    return true;
}

} // namespace

bool DefinitionsIndex::isValidFileName(const std::string& name)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_-]{0,62}\\.(hdb|hsb|ndb|ldb|cvd|cld|cdb|fp|sfp|ign2|pdb|wdb)$"));
    return pattern.match(QString::fromStdString(name)).hasMatch();
}

int32_t DefinitionsIndex::read(const std::string& folder, DefinitionsIndex& index, std::string& error)
{
    QFile file(QString::fromStdString(folder + "/idx"));
    if (!file.exists()) {
        error = "the definitions index is missing";
        return SCANAPI_E_VDF_NOT_FOUND;
    }
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaximumIndexSize) {
        error = "the definitions index cannot be read";
        return SCANAPI_E_VDF_READ;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    const QJsonObject root = document.object();
    if (parseError.error != QJsonParseError::NoError
        || root.value(QLatin1String("format")).toString() != QLatin1String("harlix-definitions-index")) {
        error = "the definitions index is not a definitions index";
        return SCANAPI_E_VDF_READ;
    }
    if (!readCount(root.value(QLatin1String("version")), index.version)
        || !root.value(QLatin1String("files")).isArray()) {
        error = "the definitions index has no valid version or file list";
        return SCANAPI_E_VDF_READ;
    }
    index.files.clear();
    std::set<std::string> seen;
    for (const QJsonValue& entry : root.value(QLatin1String("files")).toArray()) {
        File item;
        item.name = entry.toObject().value(QLatin1String("name")).toString().toStdString();
        if (!isValidFileName(item.name) || !seen.insert(item.name).second
            || !readCount(entry.toObject().value(QLatin1String("size")), item.size)) {
            error = "the definitions index lists an invalid file entry";
            return SCANAPI_E_VDF_READ;
        }
        index.files.push_back(std::move(item));
    }
    return SCANAPI_OK;
}

} // namespace scanapi
