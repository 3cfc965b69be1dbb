// Every file the application reads whole, with something else in its place: a pipe without a writer, a link to
// /dev/zero, a file far too large. No reader waits on the pipe or fills memory; each goes on without the file (its
// defaults, a refusal) and says so in the log.
#include "ShellTestSupport.h"

#include "foundation/AppConfig.h"
#include "foundation/AppHelper.h"
#include "foundation/LocalString.h"
#include "platform/UserDefaults.h"
#include "shell/settings/LogExport.h"
#include "support/LogCapture.h"
#include "support/PlantedFile.h"
#include "support/TestEnvironment.h"
#include "uikit/Theme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace hx::test;

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(content);
}

// A folder of the overridden resources made real (it links into the built resources, which must stay untouched).
QString ownFolder(const ResourceOverride& resources, const QString& name)
{
    const QString path = resources.path() + u'/' + name;
    QFile::remove(path);
    QDir().mkpath(path);
    return path;
}

LogExport::Environment exportEnvironment()
{
    const QString home = TestEnvironment::home();
    LogExport::Environment environment;
    environment.logFile = home + QStringLiteral("/data/app_mac_logs.log");
    environment.desktopFolder = home + QStringLiteral("/Desktop");
    environment.crashReportsFolder = home + QStringLiteral("/state/DiagnosticReports");
    environment.processName = QStringLiteral("harlix-antivirus");
    environment.temporaryFolder = home + QStringLiteral("/tmp");
    QDir().mkpath(environment.desktopFolder);
    QDir().mkpath(environment.temporaryFolder);
    QDir().mkpath(environment.crashReportsFolder);
    return environment;
}

struct Reader
{
    const char* name;
    // The path the reader reads (after preparing what else it needs). Lambdas returning a sum of texts name QString as
    // their type: the sum itself would refer to temporaries that are gone.
    std::function<QString()> place;
    // Reads it, and checks that it went on without it.
    std::function<void()> readWithout;
    // What the log says about it.
    QString logged;
};

} // namespace

TEST(WholeFileReadersTest, NoReaderWaitsOnAPipeOrReadsWithoutEnd)
{
    ResourceOverride resources(QJsonObject { { QStringLiteral("Marker"), QStringLiteral("release") } });
    const LogExport::Environment environment = exportEnvironment();
    const QString settingsPath = TestEnvironment::home() + QStringLiteral("/planted/defaults.json");

    const Reader readers[] = {
        { "configuration", [&]() -> QString { return resources.path() + QStringLiteral("/CommonConfig.json"); },
            []() {
                EXPECT_EQ(
                    AppConfig::configs(), (QVariantMap { { QStringLiteral("Marker"), QStringLiteral("release") } }));
            },
            QStringLiteral("CommonConfig.json not read") },
        { "strings table",
            [&]() -> QString { return ownFolder(resources, QStringLiteral("strings")) + QStringLiteral("/en.json"); },
            []() {
                LocalString::clearCache();
                LocalString::setAppLanguageCode(QStringLiteral("en"));
                EXPECT_EQ(LocalString::forKey(QStringLiteral("Quarantine")), QStringLiteral("Quarantine"));
            },
            QStringLiteral("en.json not read") },
        { "theme colours",
            [&]() -> QString { return ownFolder(resources, QStringLiteral("theme")) + QStringLiteral("/colors.json"); },
            []() { EXPECT_TRUE(Theme::readColorTable().isEmpty()); }, QStringLiteral("colors.json not read") },
        { "autostart entry", []() { return AppHelper::autostartEntryPath(); },
            []() {
                AppHelper& helper = AppHelper::sharedManager();
                EXPECT_FALSE(helper.isLaunchAtLoginEnabled());
                // Registering replaces whatever stood there with the entry itself.
                helper.setLaunchAtLogin(true);
                EXPECT_TRUE(QFileInfo(AppHelper::autostartEntryPath()).isFile());
                EXPECT_TRUE(helper.isLaunchAtLoginEnabled());
            },
            QStringLiteral("Autostart entry") },
        { "settings", [&]() { return settingsPath; },
            [&]() {
                UserDefaults defaults(settingsPath);
                EXPECT_FALSE(defaults.contains(QStringLiteral("k")));
                EXPECT_FALSE(QFileInfo::exists(settingsPath)) << "set aside";
            },
            QStringLiteral("was set aside") },
        { "exported log", [&]() { return environment.logFile; },
            [&]() { EXPECT_EQ(LogExport::run(environment).failure, LogExport::Failure::ReadFailed); },
            QStringLiteral("failed to read log file") },
        { "crash report",
            [&]() -> QString {
                writeFile(environment.logFile, "a log line\n");
                return environment.crashReportsFolder + QStringLiteral("/harlix-antivirus-2026-01-01-100000.crash");
            },
            [&]() {
                const LogExport::Result result = LogExport::run(environment);
                EXPECT_EQ(result.failure, LogExport::Failure::None);
                EXPECT_TRUE(result.crashReport.isEmpty());
            },
            QString() },
    };
    for (const Reader& reader : readers) {
        for (const Planted kind : kPlantedKinds) {
            SCOPED_TRACE(std::string(reader.name) + " as " + describe(kind));
            const QString path = reader.place();
            ASSERT_TRUE(plant(path, kind)) << path.toStdString();
            LogCapture log;
            EXPECT_TRUE(returnsWithoutAWriter(path, reader.readWithout)) << "waited on the pipe";
            if (!reader.logged.isEmpty()) {
                EXPECT_TRUE(log.contains(reader.logged)) << log.texts().join(u'\n').toStdString();
            }
            QFile::remove(path);
        }
    }
}
