// Active-protection benchmarks. Usage: bench_ap [--folders N] [--only-setup]
#include "InotifySetupBench.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&args](const char* name, int fallback) {
        const qsizetype at = args.indexOf(QLatin1String(name));
        return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
    };
    return bench::runInotifySetup(option("--folders", 50000));
}
