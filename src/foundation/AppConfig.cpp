#include "foundation/AppConfig.h"

#include "foundation/AppStorageManager.h"
#include "foundation/BuildInfo.h"
#include "foundation/DictionaryMerge.h"
#include "foundation/RandomIdentifier.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>

#include <thread>

namespace {

// Far above any real configuration file.
constexpr qint64 kMaxConfigBytes = 4 << 20;

QVariantMap readConfigFile(const QString& name)
{
    const std::optional<QByteArray> text = hx::readResourceFile(name, kMaxConfigBytes);
    if (!text)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        hx::log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Main"), hx::LogLevel::Error,
            QStringLiteral("Configuration %1 is not a JSON object: %2").arg(name, error.errorString()));
        return {};
    }
    return document.object().toVariantMap();
}

// The vault's key lives in the Secret Service; a configuration that still names one never shows it in a log.
const QString kFilesVaultKey = QStringLiteral("Files Vault Key");

QVariant configValue(const QString& key, const QString& subKey = QString())
{
    const QVariant value = AppConfig::configs().value(key);
    if (subKey.isEmpty())
        return value;
    return value.toMap().value(subKey);
}

// A configuration flag as property lists write them: a boolean, a number, or a text such as "YES"/"NO" or
// "true"/"false" (a plain toBool() would read "NO" as true).
bool configFlag(const QString& key)
{
    const QVariant value = configValue(key);
    if (value.typeId() != QMetaType::QString)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    return text == QLatin1String("yes") || text == QLatin1String("true") || text == QLatin1String("y")
        || text.toInt() != 0;
}

// The device identifier once known lives here for the rest of the process (for the store it came from or failed to
// reach), so it stays the same and the keychain is asked once (a locked keyring prompts the user at each call).
QMutex g_deviceIdMutex;
QString g_knownDeviceId;
// The keychain holds it (it was found there or stored there); otherwise it serves this process only.
bool g_knownDeviceIdKept = false;
quint64 g_knownDeviceIdStore = 0;

// The device identifier, and whether the keychain keeps it: found, or made and stored, once per process.
std::pair<QString, bool> knownDeviceId()
{
    // One caller at a time: several threads that find no identifier at once must not each make and store one.
    QMutexLocker locker(&g_deviceIdMutex);
    const quint64 store = SecretStore::instanceGeneration();
    if (!g_knownDeviceId.isEmpty() && g_knownDeviceIdStore == store)
        return { g_knownDeviceId, g_knownDeviceIdKept };
    const SecretLookup stored = AppStorageManager::sharedManager().lookupDeviceUUID();
    QString identifier = stored.secret;
    bool kept = true;
    if (stored.status != SecretLookup::Status::Found) {
        identifier = initNewDeviceUID();
        hx::console(QStringLiteral("|AppConfig| Missing device UUID create new: %1").arg(identifier));
        // A keyring that could not be read (locked, its prompt dismissed, unreachable) may well hold the identifier:
        // the new one serves this run only and never replaces it.
        if (stored.status == SecretLookup::Status::Unavailable) {
            hx::console(QStringLiteral("|AppConfig| The keyring could not be read (%1): the device identifier is kept "
                                       "for this run only")
                            .arg(stored.error));
            kept = false;
        } else {
            kept = AppStorageManager::sharedManager().storeDeviceUUID(identifier);
        }
    }
    g_knownDeviceId = identifier;
    g_knownDeviceIdKept = kept;
    g_knownDeviceIdStore = store;
    return { identifier, kept };
}

// Runs `find` on a thread of its own and hands its answer to `then` on the GUI thread unless `context` is gone by then.
// Not a pool's thread: a keyring prompt left open at quit must not hold the pool's end.
template <typename Answer>
void answerInBackground(QObject* context, std::function<Answer()> find, std::function<void(const Answer&)> then)
{
    std::thread([guard = QPointer<QObject>(context), find = std::move(find), then = std::move(then)]() {
        const Answer answer = find();
        mainQueue::async([guard, then, answer]() {
            if (guard)
                then(answer);
        });
    }).detach();
}

} // namespace

QVariantMap AppConfig::configs()
{
    return dictionaryByExtending(
        readConfigFile(QStringLiteral("CommonConfig.json")), readConfigFile(QStringLiteral("ReleaseConfig.json")));
}

QVariantMap AppConfig::publicConfigs()
{
    QVariantMap all = configs();
    all.remove(kFilesVaultKey);
    return all;
}

bool AppConfig::startInBackground()
{
    return configFlag(QStringLiteral("Start in background"));
}
QVariant AppConfig::appLocalizations()
{
    return configValue(QStringLiteral("Localizations"));
}
QVariant AppConfig::privacyPolicyUrl()
{
    return configValue(QStringLiteral("Privacy Policy Url"));
}
QVariant AppConfig::eulaUrl()
{
    return configValue(QStringLiteral("EULA Url"));
}
QVariant AppConfig::supportUrl()
{
    return configValue(QStringLiteral("Support Url"));
}
QVariant AppConfig::uninstallUrl()
{
    return configValue(QStringLiteral("Uninstall Url"));
}
QVariant AppConfig::updateUrlDirect()
{
    return configValue(QStringLiteral("Update Url Direct"));
}
QVariant AppConfig::updateUrlLatestVersion()
{
    return configValue(QStringLiteral("UpdateUrlLatestVersion"));
}
QVariant AppConfig::hostUrl()
{
    return configValue(QStringLiteral("Host URL"));
}
QVariant AppConfig::vpnAppID()
{
    return configValue(QStringLiteral("VPN Service"), QStringLiteral("App ID"));
}
QVariant AppConfig::sendLogsEmail()
{
    return configValue(QStringLiteral("Send Logs Email"));
}
QVariant AppConfig::darkWebEmailUrl()
{
    return configValue(QStringLiteral("Dark Web Service"), QStringLiteral("Email Breach URL"));
}
QVariant AppConfig::darkWebPasswordUrl()
{
    return configValue(QStringLiteral("Dark Web Service"), QStringLiteral("Password Breach URL"));
}
QVariant AppConfig::darkWebStatisticUrl()
{
    return configValue(QStringLiteral("Dark Web Service"), QStringLiteral("Statistic URL"));
}
QVariant AppConfig::defaultExclusionList()
{
    return configValue(QStringLiteral("Default Exclusion List URL"));
}
bool AppConfig::disableVPN()
{
    return configFlag(QStringLiteral("DisableVPN"));
}
QVariant AppConfig::chromeExtensionsID()
{
    return configValue(QStringLiteral("Chrome Extension IDs"));
}
QVariant AppConfig::updateServersURL()
{
    return configValue(QStringLiteral("AV"), QStringLiteral("Update Servers URL"));
}

int AppConfig::avScanWorkers()
{
    bool ok = false;
    const int workers = configValue(QStringLiteral("AV"), QStringLiteral("Scan Workers")).toInt(&ok);
    return ok && workers > 0 ? workers : 0;
}

QString AppConfig::appVersion()
{
    return QStringLiteral("%1.%2").arg(
        QLatin1String(BuildInfo::marketingVersion), QLatin1String(BuildInfo::buildNumber));
}

int AppConfig::appVersionNumber()
{
    return leadingInteger(appVersion());
}

int AppConfig::leadingInteger(const QString& text)
{
    int end = 0;
    const QString trimmed = text.trimmed();
    if (end < trimmed.size() && (trimmed[end] == u'-' || trimmed[end] == u'+'))
        ++end;
    while (end < trimmed.size() && trimmed[end].isDigit())
        ++end;
    return trimmed.left(end).toInt();
}

QString AppConfig::copyright()
{
    return QString::fromUtf8(BuildInfo::copyright); // it holds "©"
}

QString AppConfig::bundleIdentifier()
{
    return QLatin1String(hx::kBundleIdentifier);
}

QString AppConfig::labelID()
{
    return QStringLiteral("30000");
}

QString AppConfig::filesVaultName()
{
    return QStringLiteral("FilesVault");
}

QString AppConfig::appDataURL()
{
    return hx::dataFolder();
}

QString AppConfig::avDataURL()
{
    return appDataURL() + QStringLiteral("/AvSupport");
}

QString AppConfig::avKeyfile()
{
    return avDataURL() + QStringLiteral("/ENGINE.KEY");
}

QString AppConfig::avQuarantineURL()
{
    return appDataURL() + QStringLiteral("/Quarantine");
}

QString AppConfig::avResources()
{
    return hx::resourceRoot() + QStringLiteral("/AvSupport");
}

const QStringList& AppConfig::avFiles()
{
    static const QStringList files {
        QStringLiteral("cacert.crt"),
        QStringLiteral("ENGINE.KEY"),
        QStringLiteral("avupdate-scanapilib-engine.conf"),
        QStringLiteral("avupdate.bin"),
        QStringLiteral("libscanapi.so"),
    };
    return files;
}

QString AppConfig::deviceUniqueID()
{
    return knownDeviceId().first;
}

std::optional<QString> AppConfig::keptDeviceUniqueID()
{
    const auto [identifier, kept] = knownDeviceId();
    return kept ? std::optional<QString>(identifier) : std::nullopt;
}

void AppConfig::deviceUniqueIDInBackground(QObject* context, std::function<void(const QString&)> then)
{
    answerInBackground<QString>(context, &AppConfig::deviceUniqueID, std::move(then));
}

void AppConfig::keptDeviceUniqueIDInBackground(
    QObject* context, std::function<void(const std::optional<QString>&)> then)
{
    answerInBackground<std::optional<QString>>(context, &AppConfig::keptDeviceUniqueID, std::move(then));
}
