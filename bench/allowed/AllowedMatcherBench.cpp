// Time per path of AvAllowedItem::skipPath, which a deep scan asks about every file and active protection about every
// path an event names, with a few allowed items as a user might have them (none matches the tree). It also times the
// path's conversion to the matcher's text on its own (PathText::exact), beside QFile::decodeName for comparison.
//
//   bench_allowed_matcher [--files N] [--rounds R]
//
// The tree (N files, 100 to a folder, with UTF-8 names and one in ten not UTF-8) is made in a temporary folder and
// removed afterwards. Each figure is the best of R rounds over every path, in nanoseconds per path.

#include "engine/allowed/AvAllowedItem.h"
#include "platform/PathText.h"
#include "platform/SafeFile.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

QList<QByteArray> makeTree(const QByteArray& root, int files)
{
    QList<QByteArray> paths;
    for (int i = 0; i < files; ++i) {
        const QByteArray folder = root + "/projekte-" + QByteArray::number(i / 100) + "/dokumente";
        if (i % 100 == 0) {
            ::mkdir(folder.left(folder.lastIndexOf('/')).constData(), 0700);
            ::mkdir(folder.constData(), 0700);
        }
        const QByteArray name = i % 10 == 0 ? "entw\xfcrfe-" : "Entw\xc3\xbcrfe-";
        paths.append(folder + '/' + name + QByteArray::number(i) + ".txt");
        const int fd = ::open(paths.last().constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
    return paths;
}

double bestNanosecondsPerPath(
    const QList<QByteArray>& paths, int rounds, const std::function<int(const QByteArray&)>& work)
{
    double best = 1e300;
    int sink = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        for (const QByteArray& path : paths)
            sink += work(path);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::min(best, seconds * 1e9 / double(paths.size()));
    }
    std::fprintf(stderr, "(%d)\n", sink);
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    int files = 20000;
    int rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--files") == 0)
            files = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::atoi(argv[i + 1]);
    }
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    UserDefaults::resetStandard();
    AvAllowedItem::deleteAll();
    AvAllowedItem(QStringLiteral("/srv/backups"), AvAllowedItem::AvAllowedTypeEntireFolder).saveModel();
    AvAllowedItem(QStringLiteral("/home/user/big.iso"), AvAllowedItem::AvAllowedTypeFileByPath).saveModel();
    AvAllowedItem(QStringLiteral("keepme"), AvAllowedItem::AvAllowedTypeFileByName).saveModel();
    AvAllowedItem(QStringLiteral("*/build-cache/*"), AvAllowedItem::AvAllowedTypeEntireFolder).saveModel();
    AvAllowedItem latin1;
    latin1.type = AvAllowedItem::AvAllowedTypeEntireFolder;
    latin1.setNameBytes("/srv/caf\xe9");
    latin1.saveModel();
    AvAllowedItem::getModelsCachedRefresh(true);

    QTemporaryDir tree;
    const QByteArray root = QFile::encodeName(tree.path());
    const QList<QByteArray> paths = makeTree(root, files);
    std::printf("paths %lld, rounds %d (ns per path, best round)\n", qlonglong(paths.size()), rounds);
    std::printf("skipPath            %8.0f\n", bestNanosecondsPerPath(paths, rounds, [](const QByteArray& path) {
        return int(AvAllowedItem::skipPath(path));
    }));
    std::printf("PathText::exact     %8.0f\n", bestNanosecondsPerPath(paths, rounds, [](const QByteArray& path) {
        return int(PathText::exact(path).size());
    }));
    std::printf("QFile::decodeName   %8.0f\n", bestNanosecondsPerPath(paths, rounds, [](const QByteArray& path) {
        return int(QFile::decodeName(path).size());
    }));
    // Qt cannot remove names that are not UTF-8.
    SafeFile::removeTree(tree.path());
    return 0;
}
