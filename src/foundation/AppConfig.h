#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

class QObject;

// How the application was built and where its files live. Configuration values come from the resource folder's
// CommonConfig.json, deep-merged with ReleaseConfig.json, re-read on every call. Paths are absolute; nothing here
// creates a folder.
class AppConfig
{
public:
    AppConfig() = delete;

    static QVariantMap configs();
    // The same without the entries that hold keys, for log lines.
    static QVariantMap publicConfigs();

    static bool startInBackground();
    static QVariant appLocalizations();
    static QVariant privacyPolicyUrl();
    static QVariant eulaUrl();
    static QVariant supportUrl();
    static QVariant uninstallUrl();
    static QVariant updateUrlDirect();
    static QVariant updateUrlLatestVersion();
    static QVariant hostUrl();
    static QVariant vpnAppID();
    static QVariant sendLogsEmail();
    static QVariant darkWebEmailUrl();
    static QVariant darkWebPasswordUrl();
    static QVariant darkWebStatisticUrl();
    static QVariant defaultExclusionList();
    static bool disableVPN();
    static QVariant chromeExtensionsID();
    static QVariant updateServersURL();
    // How many files a folder scan scans at once; 0 (the default) means one per processor core.
    static int avScanWorkers();

    static QString appVersion();
    static int appVersionNumber();
    static QString copyright();
    static QString bundleIdentifier();

    static QString labelID();
    static QString filesVaultName();

    static QString appDataURL();
    static QString avDataURL();
    static QString avKeyfile();
    static QString avQuarantineURL();
    static QString avResources();
    static const QStringList& avFiles();

    // The stored device identifier, made and stored on first use, once however many threads ask. Once known (also one
    // that the keychain refused to store) it is kept in memory for the rest of the process: only the first call asks
    // the Secret Service.
    static QString deviceUniqueID();
    // deviceUniqueID() asked on a worker thread, handed to `then` on the GUI thread unless `context` is gone by then.
    // The first Secret Service call can wait on the user answering the keyring's unlock or create prompt; the window
    // must stay responsive meanwhile.
    static void deviceUniqueIDInBackground(QObject* context, std::function<void(const QString&)> then);
    // The identifier as the keychain keeps it, learnt as deviceUniqueID() learns it (so never a second prompt); none
    // when the identifier serves this process only (the keyring could not be read, or refused to store it).
    static std::optional<QString> keptDeviceUniqueID();
    static void keptDeviceUniqueIDInBackground(
        QObject* context, std::function<void(const std::optional<QString>&)> then);

    // The leading integer of a version text ("2.3.41" gives 2).
    static int leadingInteger(const QString& text);
};
