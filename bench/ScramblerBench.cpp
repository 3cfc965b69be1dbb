// Throughput of the quarantine scrambler: the in-memory form and the streamed file form (temporary file, flush to
// disk, rename). Usage: scrambler_bench [megabytes=256]
#include "foundation/Scrambler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QByteArray(argv[1]).toLongLong() : 256;
    // The shift turns MiB into bytes: 256 << 20 is 268435456.
    const qint64 size = megabytes << 20;
    QByteArray data(size, 'x');

    QElapsedTimer timer;
    timer.start();
    const QByteArray scrambled = Scrambler::dataXOR(data);
    const double memorySeconds = timer.nsecsElapsed() / 1e9;

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    QFile file(source);
    // A short write counts as a failure too, since the file form must be timed over the same
    // number of bytes as the memory form.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != size)
        return 1;
    file.close();
    // The plain input is no longer needed once it is on disk; only the scrambled copy stays in
    // memory while the file form runs.
    data.clear();

    timer.restart();
    QString error;
    if (!Scrambler::scrambleFile(source, dir.filePath(QStringLiteral("target")), &error)) {
        std::fprintf(stderr, "scrambleFile failed: %s\n", qPrintable(error));
        return 1;
    }
    const double fileSeconds = timer.nsecsElapsed() / 1e9;

    std::printf("%lld MiB: memory %.3f s (%.0f MiB/s), file %.3f s (%.0f MiB/s), chunk %lld KiB\n", megabytes,
        memorySeconds, megabytes / memorySeconds, fileSeconds, megabytes / fileSeconds, Scrambler::kChunkSize >> 10);
    // The exit code also checks that scrambling kept the length, and this use of the result comes
    // after both timings.
    return scrambled.size() == size ? 0 : 1;
}
