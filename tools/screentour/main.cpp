// screentour: renders every widget and registered screen in its main states to PNG files.
//
//   screentour <output folder> [--lang en,de] [--only <feature>[,<feature>...]] [--framed]
//
// It runs in a private temporary HOME, so sample data never touches the user's settings or files. Offscreen by
// default; with QT_QPA_PLATFORM=xcb under Xvfb the same pictures come from real windows, and with --framed under a
// window manager they show the windows as the screen does, frames and titles included.

#include "ScreenTour.h"
#include "TourAreas.h"

#include "foundation/AppLocale.h"
#include "foundation/LocalString.h"
#include "platform/SecretStore.h"
#include "screens/ScreenRegistration.h"
#include "shell/ScreenRegistration.h"
#include "vpn/ScreenRegistration.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

void usePrivateHome(const QTemporaryDir& home)
{
    const QByteArray root = home.path().toLocal8Bit();
    qputenv("HOME", root);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
        qputenv(name, root + '/' + name);
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "screentour: no temporary folder\n");
        return 1;
    }
    usePrivateHome(home);
    // Nor does it reach the user's keyring.
    SecretStore::setInstance(std::make_unique<MemorySecretStore>());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("screentour"));
    // Window titles as the application shows them.
    QApplication::setApplicationDisplayName(QStringLiteral("Harlix Antivirus"));
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("output"), QStringLiteral("Folder for the pictures"));
    parser.addOption({ QStringLiteral("lang"), QStringLiteral("Languages, comma-separated"), QStringLiteral("codes"),
        QStringLiteral("en,de") });
    parser.addOption(
        { QStringLiteral("only"), QStringLiteral("Features to render, comma-separated"), QStringLiteral("features") });
    parser.addOption({ QStringLiteral("framed"),
        QStringLiteral("Pictures of the screen with the window manager's frames (a real display, e.g. Xvfb)") });
    parser.process(application);
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    screens::registerScreens();
    vpn::registerScreens();
    shell::registerScreens();

    const std::pair<const char*, std::function<void(ScreenTour&)>> features[] = {
        { "kit", tourKit },
        { "scan", tourScan },
        { "threat", tourThreat },
        { "definitions", tourDefinitions },
        { "quarantine", tourQuarantine },
        { "history", tourHistory },
        { "allowed", tourAllowed },
        { "schedule", tourSchedule },
        { "manage", tourManage },
        { "home", tourHome },
        { "settings", tourSettings },
        { "update", tourUpdate },
        { "vpn", tourVpn },
    };
    const QStringList only = parser.value(QStringLiteral("only")).split(u',', Qt::SkipEmptyParts);
    int total = 0;
    for (const QString& language : parser.value(QStringLiteral("lang")).split(u',', Qt::SkipEmptyParts)) {
        LocalString::setAppLanguageCode(language);
        AppLocale::apply();
        ScreenTour tour(parser.positionalArguments().constFirst(), language);
        tour.setFramed(parser.isSet(QStringLiteral("framed")));
        for (const auto& [name, render] : features) {
            if (only.isEmpty() || only.contains(QLatin1String(name)))
                render(tour);
        }
        total += tour.shotCount();
    }
    std::printf("screentour: %d pictures\n", total);
    return 0;
}
