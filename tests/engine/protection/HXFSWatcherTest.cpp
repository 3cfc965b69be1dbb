// The folder watcher over real file events.

#include "engine/protection/HXFSWatcher.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>

using hx::test::TestEnvironment;

namespace {

// Keeps every reported folder in order of arrival. The watcher calls it from another thread while
// the test polls it, so the list is touched only under the mutex.
struct RecordingDelegate : FHXFSWatcherDelegate
{
    void directoryDidChange(const QString& path) override
    {
        std::lock_guard lock(mutex);
        folders.append(path);
        // The flag is only ever raised, so a single call on the GUI thread is enough to fail the
        // test later.
        onGuiThread |= QThread::currentThread() == QCoreApplication::instance()->thread();
    }

    // Hands out a copy made under the lock, so the caller can compare it while further reports
    // come in.
    QStringList seen()
    {
        std::lock_guard lock(mutex);
        return folders;
    }

    std::mutex mutex;
    QStringList folders;
    bool onGuiThread = false;
};

bool touch(const QString& path)
{
    // The parent is created first, so touching "sub/c.txt" changes two folders: the root gains
    // "sub", and "sub" gains the file.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

TEST(HXFSWatcherTest, ReportsChangedFoldersToTheDelegateOnItsOwnQueue)
{
    const QString root = TestEnvironment::home() + QStringLiteral("/watched");
    ASSERT_TRUE(QDir().mkpath(root));
    auto delegate = std::make_shared<RecordingDelegate>();
    auto watcher = HXFSWatcher::fsWatcherWithPath(root, delegate);
    watcher->setLatencyMs(200);
    hx::test::LogCapture log;

    ASSERT_TRUE(watcher->start());
    EXPECT_TRUE(log.contains(QStringLiteral("Start Directory Watcher: START at path: \"%1\"").arg(root)));
    // Starting a running watcher still answers true; only the log line tells that nothing was
    // done.
    EXPECT_TRUE(watcher->start());
    EXPECT_EQ(
        log.countOf(QStringLiteral("Start Directory Watcher: SKIP with reason: \"Watcher already enabled.\".")), 1);

    ASSERT_TRUE(touch(root + QStringLiteral("/a.txt")));
    ASSERT_TRUE(touch(root + QStringLiteral("/b.txt")));
    ASSERT_TRUE(touch(root + QStringLiteral("/sub/c.txt")));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return delegate->seen().size() >= 2; }));
    // Three files were written, yet the root appears once: changes close together are merged per
    // folder, and the report names folders, not files.
    EXPECT_EQ(delegate->seen(), (QStringList { root, root + QStringLiteral("/sub") }));
    EXPECT_FALSE(delegate->onGuiThread);

    // A replaced delegate is no longer told anything; the new one is.
    auto next = std::make_shared<RecordingDelegate>();
    watcher->setDelegate(next);
    delegate.reset();
    ASSERT_TRUE(touch(root + QStringLiteral("/d.txt")));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return next->seen() == QStringList { root }; }));

    // The first stop ends the running watch and answers true; the second finds nothing running and
    // answers false.
    EXPECT_TRUE(watcher->stop());
    EXPECT_FALSE(watcher->stop());
}

TEST(HXFSWatcherTest, StartFailsForAFolderThatCannotBeWatched)
{
    // There is no delegate here, and the failed start must leave the watcher stopped, which the
    // false from stop confirms.
    HXFSWatcher watcher(TestEnvironment::home() + QStringLiteral("/missing"), {});
    EXPECT_FALSE(watcher.start());
    EXPECT_FALSE(watcher.stop());
}

} // namespace
