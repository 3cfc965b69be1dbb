// bench_quarantine_screen [megabytes]: quarantines a file of that size (512 MB by default) in a private home, then
// restores it and quarantines and deletes it again from the quarantine screen, and prints how long each took and the
// longest stall of the GUI event loop meanwhile (a 1 ms timer's longest gap).

#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/ThreatRecord.h"
#include "screens/quarantine/AntivirusQuarantineVC.h"
#include "screens/quarantine/QuarantineTableDataSource.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

bool writeFile(const QString& path, qint64 megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(1 << 20, 'x');
    for (qint64 i = 0; i < megabytes; ++i) {
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

bool quarantine(const QString& path)
{
    QVariantMap record { { ThreatRecord::THREAT_NAME, QStringLiteral("Bench") },
        { ThreatRecord::RISK_LEVEL, QStringLiteral("High") } };
    ThreatRecord::setFilePath(record, QFile::encodeName(path));
    ThreatRecord::captureFileIdentity(record);
    return ThreatFileActions::quarantine(record).ok();
}

// Ticks every row, presses the action and runs the event loop until the run is over.
void measure(const char* name, void (AntivirusQuarantineVC::*action)())
{
    AntivirusQuarantineVC screen;
    screen.show();
    QuarantineTableDataSource& rows = *screen.quarantineTableDataSource();
    for (int row = 0; row < rows.rowCount(); ++row)
        qobject_cast<TableCellSwitchAV*>(rows.tableView()->indexWidget(rows.index(row, 0)))->btnSwitch()->click();
    // The first layout and paint are not part of the run.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    QEventLoop loop;
    QObject::connect(&screen, &AntivirusQuarantineVC::actionFinished, &loop, &QEventLoop::quit);
    ticker.start(1);
    clock.start();
    (screen.*action)();
    const qint64 pressed = clock.nsecsElapsed();
    loop.exec();
    std::printf("%-8s took %8.1f ms; the click returned after %6.2f ms; longest event-loop stall %6.2f ms\n", name,
        double(clock.nsecsElapsed()) / 1e6, double(pressed) / 1e6, double(longest) / 1e6);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME" })
        qputenv(name, (home.path() + u'/' + QLatin1String(name)).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 512;
    const QString path = home.path() + QStringLiteral("/large.bin");

    if (!writeFile(path, megabytes) || !quarantine(path)) {
        std::fprintf(stderr, "could not quarantine a %lld MB file\n", megabytes);
        return 1;
    }
    std::printf("a %lld MB quarantined file\n", megabytes);
    measure("Restore", &AntivirusQuarantineVC::clickBtnRestore);
    if (!quarantine(path))
        return 1;
    measure("Delete", &AntivirusQuarantineVC::clickBtnDelete);
    return 0;
}
