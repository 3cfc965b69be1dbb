/*
 * Reads "key = value" text into a settings object that starts out with the defaults of its
 * declaration. load fetches the file's bytes and hands them to parse, which finds each key in a
 * table of setters that write straight into the object being built. The first line that does not
 * fit ends the parse, so a caller gets complete settings or none.
 */
#include "scanapi/updater/UpdaterSettings.h"

#include "platform/SafeFile.h"

#include <QList>

#include <functional>
#include <map>

namespace {

// Refuses zero as well as negative, malformed and overflowing numbers; value is written only on
// success.
bool parsePositive(const QString& text, qint64* value)
{
    bool ok = false;
    const qint64 parsed = text.toLongLong(&ok);
    if (!ok || parsed <= 0)
        return false;
    *value = parsed;
    return true;
}

bool parseSeconds(const QString& text, int* value)
{
    // Checked as 64 bits before narrowing: anything above 86400 (one day) is refused, so the cast
    // to int cannot lose digits.
    qint64 parsed = 0;
    if (!parsePositive(text, &parsed) || parsed > 24 * 3600)
        return false;
    *value = int(parsed);
    return true;
}

} // namespace

std::optional<UpdaterSettings> UpdaterSettings::load(const QString& path, QString* error)
{
    QByteArray text;
    QString reason;
    if (SafeFile::readWhole(path, 64 * 1024, &text, &reason) != SafeFile::ReadStatus::Ok) {
        *error = QStringLiteral("cannot read configuration %1: %2").arg(path, reason);
        return std::nullopt;
    }
    return parse(text, error);
}

std::optional<UpdaterSettings> UpdaterSettings::parse(const QByteArray& text, QString* error)
{
    UpdaterSettings settings;
    using Setter = std::function<bool(const QString&)>;
    // The setters hold references to settings and error-free results are written there directly;
    // the table must not outlive this call.
    const std::map<QString, Setter> setters {
        { QStringLiteral("index-public-key"),
            [&](const QString& v) {
                const auto decoded
                    = QByteArray::fromBase64Encoding(v.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                // 32 raw bytes are 44 base64 characters with padding; a bad character or another
                // length refuses the line.
                if (!decoded || decoded.decoded.size() != 32)
                    return false;
                settings.indexPublicKey = decoded.decoded;
                return true;
            } },
        { QStringLiteral("ca-file"),
            [&](const QString& v) {
                // Stored before the test, which does no harm: a false result makes parse drop the
                // whole object.
                settings.caFile = v;
                return !v.isEmpty();
            } },
        { QStringLiteral("stall-timeout-seconds"),
            [&](const QString& v) { return parseSeconds(v, &settings.stallTimeoutSeconds); } },
        { QStringLiteral("file-timeout-seconds"),
            [&](const QString& v) { return parseSeconds(v, &settings.fileTimeoutSeconds); } },
        { QStringLiteral("max-index-bytes"),
            [&](const QString& v) { return parsePositive(v, &settings.maxIndexBytes); } },
        { QStringLiteral("max-file-bytes"),
            [&](const QString& v) { return parsePositive(v, &settings.maxFileBytes); } },
        { QStringLiteral("max-total-bytes"),
            [&](const QString& v) { return parsePositive(v, &settings.maxTotalBytes); } },
        { QStringLiteral("test-load-max-bytes"),
            [&](const QString& v) {
                bool ok = false;
                settings.testLoadMaxBytes = v.toLongLong(&ok);
                // Zero is accepted here, unlike the limits that go through parsePositive.
                return ok && settings.testLoadMaxBytes >= 0;
            } },
    };

    int lineNumber = 0;
    for (const QByteArray& rawLine : text.split('\n')) {
        // Counted before blank and comment lines are skipped, so the number in the error is the
        // line's place in the file.
        ++lineNumber;
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Only the first "=" separates, which leaves the "=" padding at the end of a base64 key in
        // the value.
        const qsizetype equals = line.indexOf(u'=');
        const QString key = line.left(equals).trimmed();
        const auto setter = setters.find(key);
        // The order matters: the setter may be called only once it is known to exist. A key given
        // twice passes, and the later value stays.
        if (equals < 0 || setter == setters.end() || !setter->second(line.mid(equals + 1).trimmed())) {
            *error = QStringLiteral("configuration line %1 is not a valid setting").arg(lineNumber);
            return std::nullopt;
        }
    }
    // The key is the one setting whose default is empty, so a file that leaves it out is caught
    // here.
    if (settings.indexPublicKey.isEmpty()) {
        *error = QStringLiteral("configuration names no index-public-key");
        return std::nullopt;
    }
    return settings;
}
