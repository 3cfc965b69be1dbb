// The program's own server rules, run by the release configure on the release's endpoints
// (cmake/ReleaseEndpoints.cmake): it is built there from src/platform/ServerPolicy.cpp with the release rules, so
// configure accepts exactly the addresses that the built program will talk to.
//   serverrules <address>...
// Prints "<host>: <why>" for the first address the rules refuse and exits 1; exits 0 when all are allowed.
#include "platform/ServerPolicy.h"

#include <QCoreApplication>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList addresses = application.arguments().mid(1);
    for (const QString& address : addresses) {
        const ServerPolicy::Verdict verdict = ServerPolicy::judge(address);
        if (verdict != ServerPolicy::Verdict::Allowed) {
            std::printf("%s: %s\n", qPrintable(ServerPolicy::normalizedHost(QUrl(address))),
                qPrintable(ServerPolicy::reason(verdict)));
            return 1;
        }
    }
    return addresses.isEmpty() ? 2 : 0;
}
