/*
 * Runs the file event source against real folders, once with fanotify and once with inotify, and
 * checks which paths arrive, how they are batched and on which thread. A Recorder collects the
 * batches through the source's callback, while the tests change files and wait until a path turns
 * up or a quiet period has passed. The watched folder has to exist before the source is started,
 * and files meant to be seen are written after that. Further tests cover inotify's watch limit and
 * unreadable folders, the automatic choice of backend, and the selection of mounts for fanotify
 * from a mount table given as text.
 */
#include "platform/FileEventSource.h"
#include "platform/FanotifyWatcher.h"
#include "platform/InotifyWatcher.h"
#include "support/LogCapture.h"
#include "support/OtherUser.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using hx::test::TestEnvironment;
using Backend = FileEventSource::Backend;

namespace {

// Short enough for quick tests, yet long enough for a burst of writes to fall into one batch. The
// pauses below are mostly multiples or fractions of it.
constexpr int kLatencyMs = 300;

// Paths are compared as bytes, because a file name on Linux need not be valid text in any
// encoding.
QByteArray bytes(const QString& path)
{
    return QFile::encodeName(path);
}

// True only if the whole content was written and the close succeeded too. An existing file is
// emptied first, so a second call counts as another change of the same path.
bool writeFile(const QByteArray& path, const QByteArray& content = "data")
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && written;
}

// Collects the batches, noting any path outside the test's tree (fanotify sees the whole system; the source limits
// it to the roots).
struct Recorder
{
    // Must end in a slash: without it, a sibling such as "watched-too" would pass the prefix check
    // for "watched".
    QByteArray root;
    QList<FileEventSource::Batch> batches;
    // Both flags only ever go from false to true, so one bad delivery stays visible whatever
    // follows it.
    bool offOwnerThread = false;
    bool outsideRoot = false;

    void operator()(const FileEventSource::Batch& batch)
    {
        // Batches must arrive on the application object's thread, whichever thread started the
        // source.
        offOwnerThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
        for (const QByteArray& path : batch)
            outsideRoot |= !path.startsWith(root);
        batches.append(batch);
    }

    bool saw(const QByteArray& path) const
    {
        for (const auto& batch : batches) {
            if (batch.contains(path))
                return true;
        }
        return false;
    }

    // Waits up to 10 * 300 + 5000 = 8000 ms, but returns as soon as the path is seen, so the long
    // limit costs time only when a test fails.
    bool waitFor(const QByteArray& path) const
    {
        return TestEnvironment::waitFor([&] { return saw(path); }, 10 * kLatencyMs + 5000);
    }
};

class FileEventSourceTest : public ::testing::TestWithParam<Backend>
{
protected:
    // Prepares the source without starting it, so that a test can first create files whose events
    // it does not want, or start it from another thread.
    void SetUp() override
    {
        m_root = bytes(QDir(TestEnvironment::home()).filePath(QStringLiteral("watched")));
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(m_root)));
        m_recorder.root = m_root + '/';
        FileEventSource::Options options;
        options.backend = GetParam();
        options.latencyMs = kLatencyMs;
        options.roots = { QFile::decodeName(m_root) };
        m_source
            = std::make_unique<FileEventSource>([this](const FileEventSource::Batch& b) { m_recorder(b); }, options);
    }

    // fanotify needs CAP_SYS_ADMIN; the CI runs as root, so it is only skipped on a developer's machine.
    bool startOrSkip()
    {
        // GTEST_SKIP leaves only the function it stands in, so this helper returns false and each
        // test skips for itself.
        QString error;
        if (m_source->start(&error))
            return true;
        if (GetParam() == Backend::Fanotify)
            return false;
        // Inotify needs no privilege, so a failed start is an error here. The recorded failure
        // outweighs the skip that the caller makes afterwards.
        ADD_FAILURE() << error.toStdString();
        return false;
    }

    QByteArray path(const char* relative) const { return m_root + '/' + relative; }

    QByteArray m_root;
    Recorder m_recorder;
    // Declared after the recorder and so destroyed before it: the callback writes into m_recorder,
    // which must outlive the source.
    std::unique_ptr<FileEventSource> m_source;
};

TEST_P(FileEventSourceTest, ABurstOfWritesArrivesAsOneBatchWithEachFileOnce)
{
    if (!startOrSkip())
        GTEST_SKIP() << "fanotify is not available to this process (it needs root: CAP_SYS_ADMIN)";
    EXPECT_EQ(m_source->activeBackend(), GetParam());

    // The last name holds bytes that are not valid UTF-8. It arrives unchanged only if the path is
    // not converted to text and back on the way.
    const QList<QByteArray> files { path("a.txt"), path("b.txt"), path("name-\xff\xfe.bin") };
    for (const QByteArray& file : files)
        ASSERT_TRUE(writeFile(file));
    // A fourth write to one of three files: the batch must still hold three paths, with this one
    // once.
    ASSERT_TRUE(writeFile(files.first(), "again"));

    ASSERT_TRUE(m_recorder.waitFor(files.last()));
    // Nothing further arrives for the burst once the batch is out.
    TestEnvironment::waitFor([] { return false; }, 2 * kLatencyMs);
    // The 600 ms of quiet before this would have brought a second batch, had the repeated write
    // been reported separately.
    ASSERT_EQ(m_recorder.batches.size(), 1);
    const FileEventSource::Batch& batch = m_recorder.batches.first();
    EXPECT_EQ(batch.size(), files.size());
    for (const QByteArray& file : files)
        EXPECT_EQ(batch.count(file), 1) << file.toStdString();
    EXPECT_FALSE(m_recorder.offOwnerThread);
    EXPECT_FALSE(m_recorder.outsideRoot);
}

TEST_P(FileEventSourceTest, SeesNewSubfoldersAndFilesMovedIntoTheTree)
{
    // rename() works only within one file system, so this folder and the watched one must lie on
    // the same one for the moves below.
    QTemporaryDir outside(QDir::tempPath() + QStringLiteral("/hx-outside-XXXXXX"));
    ASSERT_TRUE(outside.isValid());
    const QByteArray outsideFile = bytes(outside.filePath(QStringLiteral("moved.bin")));
    const QByteArray outsideFolder = bytes(outside.filePath(QStringLiteral("folder")));
    ASSERT_TRUE(writeFile(outsideFile));
    // Built before the start and two levels deep, so that watching must reach below the moved
    // folder itself and not just its top.
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(outsideFolder + "/inner")));
    ASSERT_TRUE(writeFile(outsideFolder + "/inner/already-there.bin"));
    if (!startOrSkip())
        GTEST_SKIP() << "fanotify is not available to this process (it needs root: CAP_SYS_ADMIN)";

    // Two levels appear at once and the file follows immediately, possibly before the new folders
    // are watched. It must be reported all the same.
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(path("new/deeper"))));
    ASSERT_TRUE(writeFile(path("new/deeper/file.txt")));
    EXPECT_TRUE(m_recorder.waitFor(path("new/deeper/file.txt")));

    ASSERT_EQ(::rename(outsideFile.constData(), path("moved.bin").constData()), 0);
    EXPECT_TRUE(m_recorder.waitFor(path("moved.bin")));

    // A folder moved in is watched from then on under its new name.
    ASSERT_EQ(::rename(outsideFolder.constData(), path("arrived").constData()), 0);
    // Used as a plain pause, as the condition is never met: it gives the source time to take in
    // the move before the next write.
    TestEnvironment::waitFor([] { return false; }, 100);
    ASSERT_TRUE(writeFile(path("arrived/inner/later.bin")));
    EXPECT_TRUE(m_recorder.waitFor(path("arrived/inner/later.bin")));
    // A folder renamed inside the tree reports its files under the new name.
    ASSERT_EQ(::rename(path("arrived").constData(), path("renamed").constData()), 0);
    // Without this pause the write could come before the rename was handled, and the file might
    // still be reported under the old folder name.
    TestEnvironment::waitFor([] { return false; }, 100);
    ASSERT_TRUE(writeFile(path("renamed/inner/last.bin")));
    EXPECT_TRUE(m_recorder.waitFor(path("renamed/inner/last.bin")));
    EXPECT_FALSE(m_recorder.saw(path("arrived/inner/last.bin")));
}

TEST_P(FileEventSourceTest, StartsFromAThreadWithoutEventLoopAndStopsDelivering)
{
    bool started = false;
    QString error;
    // This thread has no event loop and ends right after the start, so nothing the source needs
    // later may depend on it.
    std::thread operation([&] { started = m_source->start(&error); });
    operation.join();
    if (!started && GetParam() == Backend::Fanotify)
        GTEST_SKIP() << "fanotify is not available to this process (it needs root: CAP_SYS_ADMIN)";
    ASSERT_TRUE(started) << error.toStdString();
    // Starting a running source is refused with an error text, and the first start stays in
    // effect, as the next write shows.
    EXPECT_FALSE(m_source->start(&error));
    EXPECT_FALSE(error.isEmpty());

    ASSERT_TRUE(writeFile(path("from-thread.txt")));
    EXPECT_TRUE(m_recorder.waitFor(path("from-thread.txt")));
    EXPECT_FALSE(m_recorder.offOwnerThread);

    // A batch still pending at stop is dropped, and nothing is delivered afterwards. Under heavy load the stop may
    // come only after the batch was due, when delivering it was right.
    ASSERT_TRUE(writeFile(path("pending.txt")));
    QElapsedTimer sinceWrite;
    sinceWrite.start();
    // Waits 100 of the 300 ms, so the event has normally been taken in but its batch is not yet
    // due when the stop comes.
    TestEnvironment::waitFor([] { return false; }, kLatencyMs / 3);
    std::thread stopper([&] { EXPECT_TRUE(m_source->stop()); });
    stopper.join();
    const bool stoppedBeforeDue = sinceWrite.elapsed() < kLatencyMs;
    // Stop returns true only when it ended a running source, so the second call gives false.
    EXPECT_FALSE(m_source->stop());
    ASSERT_TRUE(writeFile(path("after-stop.txt")));
    TestEnvironment::waitFor([] { return false; }, 3 * kLatencyMs);
    // On a slow machine the batch may have gone out rightly before the stop, so its absence is
    // required only when the stop came in time.
    if (stoppedBeforeDue) {
        EXPECT_FALSE(m_recorder.saw(path("pending.txt")));
    }
    EXPECT_FALSE(m_recorder.saw(path("after-stop.txt")));

    // It can be started again.
    ASSERT_TRUE(m_source->start(&error)) << error.toStdString();
    // The pending batch was dropped for good, but the same source and callback serve again after
    // the new start.
    ASSERT_TRUE(writeFile(path("restarted.txt")));
    EXPECT_TRUE(m_recorder.waitFor(path("restarted.txt")));
}

// The backend's name becomes part of the test name, so it must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Backends, FileEventSourceTest, ::testing::Values(Backend::Fanotify, Backend::Inotify),
    [](const auto& info) { return FileEventSource::backendName(info.param).toStdString(); });

TEST(InotifyBackendTest, RespectsAndLogsTheWatchLimit)
{
    const QByteArray root = bytes(QDir(TestEnvironment::home()).filePath(QStringLiteral("limited")));
    for (const char* folder : { "/one", "/two", "/three", "/four" })
        ASSERT_TRUE(QDir().mkpath(QFile::decodeName(root + folder)));
    Recorder recorder { root + '/' };
    FileEventSource::Options options;
    options.backend = Backend::Inotify;
    options.latencyMs = kLatencyMs;
    options.roots = { QFile::decodeName(root) };
    // The tree has five folders, the root and four below it. Three watches cover the root and two
    // of the others, so the limit is reached during the start.
    options.inotifyWatchLimit = 3;
    FileEventSource source([&](const FileEventSource::Batch& b) { recorder(b); }, options);
    hx::test::LogCapture log;

    QString error;
    ASSERT_TRUE(source.start(&error)) << error.toStdString();
    EXPECT_EQ(log.countOf(QStringLiteral("inotify watch limit reached (3 watches)")), 1);

    // The root is watched whatever the order of the walk; a new folder beyond the limit is not.
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(root + "/five")));
    ASSERT_TRUE(writeFile(root + "/five/unseen.txt"));
    ASSERT_TRUE(writeFile(root + "/seen.txt"));
    // Written after the unseen file, so once it has arrived the other has had its chance; the
    // further pause covers a later batch.
    EXPECT_TRUE(recorder.waitFor(root + "/seen.txt"));
    TestEnvironment::waitFor([] { return false; }, 2 * kLatencyMs);
    EXPECT_FALSE(recorder.saw(root + "/five/unseen.txt"));
    // Still one message after "/five" was refused as well: the limit is logged once per source,
    // not once per folder.
    EXPECT_EQ(log.countOf(QStringLiteral("inotify watch limit reached")), 1);
}

// A folder the user may not read cannot be watched: the first is logged, all are counted, the rest of the tree is
// watched.
TEST(InotifyBackendTest, CountsTheFoldersItCannotWatchAndLogsTheFirst)
{
    if (!hx::test::canActAsOtherUser())
        GTEST_SKIP() << "needs root: the unwatchable folder must belong to a second user, and only root can give a "
                        "folder to one";
    // A temporary folder is open to its owner only, so it is widened next; otherwise the second
    // user could not even reach the tree inside it.
    QTemporaryDir base;
    ::chmod(QFile::encodeName(base.path()).constData(), 0755);
    const QByteArray root = bytes(base.path()) + "/tree";
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(root + "/open")));
    // Done before the locked folders are made, which therefore stay root's with mode 0700 and
    // cannot be read by the second user.
    ASSERT_TRUE(hx::test::giveToOtherUser(QFile::decodeName(root)));
    for (const char* locked : { "/locked", "/also-locked" })
        ASSERT_EQ(::mkdir(QByteArray(root + locked).constData(), 0700), 0);
    EXPECT_TRUE(hx::test::runAsOtherUser([&root] {
        hx::test::LogCapture log;
        InotifyWatcher watcher({ root }, 0);
        QString error;
        // The tree and "open" make two watched folders, the locked ones two unwatched. One message
        // names the first failure and one gives the total.
        return watcher.open(&error) && watcher.watchCount() == 2 && watcher.notWatchedCount() == 2
            && log.countOf(QStringLiteral("Cannot watch \"")) == 1
            && log.countOf(QStringLiteral("inotify cannot watch 2 folders.")) == 1;
    }));
}

TEST(FileEventSourceAutomaticTest, UsesFanotifyWhenItCoversTheFoldersElseInotify)
{
    FileEventSource::Options options;
    options.roots = { TestEnvironment::home() };
    FileEventSource source([](const FileEventSource::Batch&) {}, options);
    QString error;
    ASSERT_TRUE(source.start(&error)) << error.toStdString();
    // Root is taken to hold the capability fanotify needs; for other users the automatic choice
    // must fall back to inotify without reporting an error.
    EXPECT_EQ(source.activeBackend(), ::geteuid() == 0 ? Backend::Fanotify : Backend::Inotify);
}

TEST(InotifyBackendTest, FailsWhenNoRootCanBeWatched)
{
    FileEventSource::Options options;
    options.backend = Backend::Inotify;
    options.roots = { TestEnvironment::home() + QStringLiteral("/missing") };
    FileEventSource source([](const FileEventSource::Batch&) {}, options);
    QString error;
    EXPECT_FALSE(source.start(&error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(source.isRunning());
    // Automatic stands for no backend in use, even though inotify was asked for explicitly.
    EXPECT_EQ(source.activeBackend(), Backend::Automatic);
}

TEST(FanotifyBackendTest, MarksOneWritableLocalMountPerFileSystem)
{
    // Device 254:1 is listed twice, and the mount showing its root "/" wins over the earlier one
    // showing only "/data". Likewise "/home" is dropped, as "/" already covers 254:0. Of the three
    // tmpfs mounts only "/tmp" stays, so the type alone does not decide. The number of fields
    // before the lone dash varies, as the "/tmp" line with two shows.
    const QByteArray mountInfo = "21 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
                                 "22 21 0:5 / /proc rw,nosuid - proc proc rw\n"
                                 "23 21 0:20 / /dev/shm rw - tmpfs tmpfs rw\n"
                                 "24 21 0:30 / /tmp rw,nosuid shared:5 master:2 - tmpfs tmpfs rw\n"
                                 "25 21 254:1 /data /srv/bind rw - ext4 /dev/vdb rw\n"
                                 "26 21 254:1 / /mnt/My\\040Disk rw - ext4 /dev/vdb rw\n"
                                 "27 21 254:2 / /media/cd ro - ext4 /dev/vdc ro\n"
                                 "28 21 0:40 / /home/u/remote rw - fuse.sshfs u@host: rw\n"
                                 "29 21 0:41 / /net rw - nfs4 host:/ rw\n"
                                 "30 21 0:42 / /run/user/1000 rw - tmpfs tmpfs rw\n"
                                 "31 21 0:43 / /var/lib/docker/overlay rw - overlay overlay rw\n"
                                 "32 21 254:0 /home /home rw - ext4 /dev/vda rw\n"
                                 "garbage line\n";
    QList<QByteArray> points;
    for (const auto& mount : FanotifyWatcher::markableMounts(mountInfo))
        points.append(mount.mountPoint);
    // The order follows the table, the octal escape \040 has become a space, and the malformed
    // line is passed over without spoiling the rest.
    EXPECT_EQ(points, (QList<QByteArray> { "/", "/tmp", "/mnt/My Disk", "/var/lib/docker/overlay" }));
}

} // namespace
