// harlix-update-helper: installs a signed update package of Harlix Antivirus on behalf of the desktop user who runs it
// through sudo (the sudoers drop-in names this program alone).
//
//   harlix-update-helper <package.deb> <package.deb.sig>
//
// Prints one line: what was installed, or why nothing was. Exit status 0 installed, 1 refused or failed, 2 usage.

#include "privileged/CallingUser.h"
#include "updatehelper/PackageInstall.h"

#include <cstdio>
#include <string>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3 || std::string(argv[1]).starts_with('-') || std::string(argv[2]).starts_with('-')) {
        std::fprintf(stderr, "harlix-update-helper: usage: harlix-update-helper <package.deb> <signature>\n");
        return 2;
    }
    if (::geteuid() != 0) {
        std::fprintf(stderr, "harlix-update-helper: must run as root (through sudo)\n");
        return 1;
    }
    updatehelper::Installation installation;
    installation.trustFolder = updatehelper::defaultTrustFolder();
    const updatehelper::Outcome outcome
        = updatehelper::installUpdate(argv[1], argv[2], privileged::callingUser(), installation);
    std::fprintf(outcome.ok ? stdout : stderr, "harlix-update-helper: %s\n", outcome.message.c_str());
    return outcome.ok ? 0 : 1;
}
