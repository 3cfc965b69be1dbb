/*
 * Command line entry of the uninstaller: it answers the help and version options itself and
 * otherwise hands the run to AppDelegate, whose result becomes the exit status. The options are
 * handled before a QCoreApplication exists, so they need no Qt setup.
 */
#include "uninstaller/AppDelegate.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

namespace {

const char* const kHelp = "Usage: harlix-uninstaller\n"
                          "       harlix-uninstaller --help | --version\n"
                          "\n"
                          "Run by the user before or after removing the package harlix-antivirus: removes this user's\n"
                          "autostart entry of Harlix Antivirus and opens the page it left for after the uninstall.\n"
                          "Removing the package itself takes the package manager (sudo apt remove harlix-antivirus).\n"
                          "\n"
                          "  -h, --help     print this help and exit\n"
                          "  -V, --version  print the version and exit\n";

} // namespace

int main(int argc, char** argv)
{
    // Answered before anything is removed: asking for help must not uninstall.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0 || std::strcmp(argv[i], "-V") == 0) {
            // HX_UNINSTALLER_VERSION has to be a string literal, because the compiler joins it
            // with its neighbours.
            std::fputs("harlix-uninstaller " HX_UNINSTALLER_VERSION "\n", stdout);
            return 0;
        }
    }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("harlix-uninstaller"));
    // Declared after app and therefore destroyed before it, while the application object still
    // exists.
    AppDelegate delegate(AppDelegate::defaultEnvironment());
    return delegate.run();
}
