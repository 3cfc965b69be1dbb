// On-demand scans with the real engine on real temporary trees.

#include "engine/RealEngine.h"

#include "engine/allowed/AvAllowedItem.h"
#include "engine/quarantine/AntivirusUtils.h"
#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/NotificationNames.h"
#include "foundation/Scrambler.h"
#include "platform/AnyLengthPath.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/UniqueFd.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/NotificationSpy.h"
#include "support/OtherUser.h"
#include "support/PrivateFolder.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using hx::test::LogCapture;
using hx::test::NotificationSpy;
using hx::test::RealEngine;
using hx::test::TestEnvironment;

namespace {

using Cause = AvScanSession::Cause;
using Outcome = AvScanSession::Outcome;

// A sparse file of the given size that begins with content (quick to make; the engine reads none of it).
bool writeSparse(const QByteArray& path, const QByteArray& content, qint64 size)
{
    // The resize past the written bytes leaves a hole, so hundreds of megabytes cost next to no
    // disk space or time. Any step that fails makes the answer false, which the caller asserts on.
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() && file.resize(size);
}

// What a scan came to, in one line: its outcome, the files scanned and each cause with its count.
QByteArray summary(const AvScanSession& session)
{
    // The outcome goes in as the number of its enumerator, so the strings the tests compare with
    // depend on the order of AvScanSession::Outcome.
    QByteArray text = "outcome=" + QByteArray::number(int(session.outcome()))
        + " scanned=" + QByteArray::number(session.filesScanned());
    // Starts at 1, so the cause numbered 0 is left out, and so is any cause with a count of zero.
    // An expected "outcome=4 scanned=1 FileTooLarge=1" therefore also checks that no other cause
    // from 1 up was counted. Causes appear in enum order, whatever the order they arose in.
    for (int cause = 1; cause < AvScanSession::kCauseCount; ++cause) {
        if (const quint64 count = session.shortfall().count(Cause(cause)))
            text += ' ' + AvScanSession::causeKey(Cause(cause)).toLatin1() + '=' + QByteArray::number(count);
    }
    return text;
}

// Uses lstat so that a link is judged itself, even when its target is gone. Taking bytes rather
// than a QString keeps names that are not valid UTF-8 reachable. Paths beyond PATH_MAX fail here,
// so those need AnyLengthPath.
bool exists(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

// Adds two helpers to the real-engine tree fixture: one runs a folder scan to its end on the
// calling thread, the other reduces what a spy recorded to a set of paths that can be compared
// whole.
class ScanningTest : public hx::test::RealEngineTreeTest
{
protected:
    // Scans the tree on this thread; answers the completion's arguments.
    bool scanTree(const QString& path = QString())
    {
        // Becomes true only if the completion has run by the time the scan call returns and was
        // given ok as false. The method's own result is separate and goes back to the test.
        bool called = false;
        // A null path, the default, means the fixture's tree; an empty but non-null path would be
        // passed on as it is.
        const bool result = manager().startScanDirectoryAtPath(
            path.isNull() ? m_tree.path() : path, [&called](bool ok, const QString&, const QString&) { called = !ok; });
        EXPECT_TRUE(called);
        return result;
    }

    static QSet<QByteArray> pathsOf(const NotificationSpy& spy)
    {
        // A set drops both order and repeats: a file with two detections appears once. Tests that
        // care how many notifications came must check the spy's count as well.
        QSet<QByteArray> paths;
        for (const auto& record : spy.records())
            paths.insert(ThreatRecord::filePathBytes(record.notification.userInfo));
        return paths;
    }
};

TEST_F(ScanningTest, DirectoryScanReportsEveryDetectionAsAThreatRecord)
{
    // One detection here and two in the next file give the three records expected below, while the
    // clean file gives none but is still announced and finished like the others.
    const QByteArray eicar = write("a/eicar.com", RealEngine::eicar());
    const QByteArray twice = write("a/b/two.txt", RealEngine::eicar() + "\n HARLIX-FIXTURE-EXPLOIT-MARKER \n");
    const QByteArray clean = write("a/b/clean.txt", "nothing here");
    NotificationSpy prescan(NotificationNames::kAvPrescanFile);
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    NotificationSpy finished(NotificationNames::kAvFileScanEnd);

    EXPECT_TRUE(scanTree());
    EXPECT_FALSE(manager().isScanning());
    EXPECT_EQ(pathsOf(prescan), (QSet<QByteArray> { eicar, twice, clean }));
    EXPECT_EQ(finished.count(), 3u);
    ASSERT_EQ(found.count(), 3u);
    QList<QVariantMap> forTwice;
    for (const auto& record : found.records()) {
        // The notifications arrive on the thread that called the scan, so an observer runs in the
        // middle of the walk and can influence it. Later tests that delete files or stop the scan
        // from an observer build on this.
        EXPECT_EQ(record.thread, QThread::currentThread());
        const QVariantMap threat = record.notification.userInfo;
        EXPECT_EQ(threat.value(ThreatRecord::ACTION), QStringLiteral("None"));
        EXPECT_EQ(threat.value(ThreatRecord::ACTION_RESULT), QStringLiteral("None"));
        EXPECT_GT(threat.value(ThreatRecord::TIMESTAMP).toDouble(), 1.7e9);
        EXPECT_FALSE(threat.value(ThreatRecord::THREAT_NAME).toString().isEmpty());
        EXPECT_FALSE(threat.value(ThreatRecord::RISK_CATEGORY).toString().isEmpty());
        if (ThreatRecord::filePathBytes(threat) == twice)
            forTwice.append(threat);
    }
    ASSERT_EQ(forTwice.size(), 2); // two detections in one file: two records with the same path
    QSet<QString> categories;
    for (const QVariantMap& threat : forTwice)
        categories.insert(threat.value(ThreatRecord::RISK_CATEGORY).toString());
    EXPECT_TRUE(categories.contains(QStringLiteral("Exploit")));
    // The statistic counts detections, not files: two infected files add up to 3.
    EXPECT_EQ(UserDefaults::standard().integerValue(QStringLiteral("antivirus.stat.threatsblocked")), 3);
}

// The program's own files are known by where they lie. Anywhere else a file is scanned whatever it or its folders are
// called: a fake installer named after the program, or a folder named like the quarantine, hides nothing.
TEST_F(ScanningTest, OwnFilesArePassedOverByWhereTheyLieNeverByTheirNames)
{
    // Every planted file holds the test string, so a file wrongly passed over is missing from both
    // the announced and the found paths, and a file wrongly scanned shows up in both.
    const QByteArray eicar = RealEngine::eicar();
    const QSet<QByteArray> named {
        write("Downloads/harlix-antivirus-setup.com", eicar),
        write("Downloads/libscanapi.so.com", eicar),
        write("Documents/avupdate.bin.com", eicar),
        write("Documents/pkg/ENGINE.KEY.com", eicar),
        write("Documents/Harlix Antivirus/readme.com", eicar),
        write("Downloads/com.morvalis.antivirus-tools/t.com", eicar),
        write("x/com.morvalis.antivirus/Quarantine/q.com", eicar),
        write("x/com.morvalis.antivirus/Quarantine/sub/q.com", eicar),
        write("Downloads/control.com", eicar),
    };
    write("keep/report.doc", eicar);
    // The item "report" covers report.doc by its name without the extension. That path is kept out
    // of the named set, so the comparisons below fail if it is announced or found.
    AvAllowedItem(QStringLiteral("report"), AvAllowedItem::AvAllowedTypeFileByName).saveModel();
    // This user's data folder (the quarantine, the engine's files) and the engine's own folder, reached from the
    // folder above the data folder and, past a link, by a path that is no prefix of theirs.
    const QByteArray dataFolder = QFile::encodeName(hx::dataFolder());
    // Cuts at the last slash, so "/x/data" gives "/x". Scanning from there makes the walk come
    // across the data folder on its way instead of starting inside it.
    const QByteArray dataParent = dataFolder.left(dataFolder.lastIndexOf('/'));
    hx::test::writeTreeFile(dataFolder, "Quarantine/planted.com", eicar);
    hx::test::writeTreeFile(dataFolder, "AvSupport/planted.com", eicar);
    hx::test::writeTreeFile(QFile::encodeName(m_engine.folder()), "planted.com", eicar);
    // A neighbour of the data folder. It has to be found, which shows that the walk leaves out the
    // data folder alone and not everything beside it.
    const QByteArray other = hx::test::writeTreeFile(dataParent, "other/e.com", eicar);
    ASSERT_EQ(::symlink(dataParent.constData(), QByteArray(root() + "/share-link").constData()), 0);

    // The same sets are expected in both modes: a deep scan does not reach into the program's own
    // folders either.
    for (const bool deep : { false, true }) {
        SCOPED_TRACE(deep ? "deep" : "quick or custom");
        manager().setFullScan(deep);
        NotificationSpy prescan(NotificationNames::kAvPrescanFile);
        NotificationSpy found(NotificationNames::kAvFoundInfected);
        EXPECT_TRUE(scanTree());
        // Starting right inside an own folder still counts as a successful scan; it just adds no
        // path to the spies.
        EXPECT_TRUE(scanTree(m_engine.folder()));
        EXPECT_TRUE(scanTree(QFile::decodeName(dataParent)));
        EXPECT_TRUE(scanTree(QFile::decodeName(root() + "/share-link")));
        // The same file as the one beside the data folder, but reported under the path the walk
        // took to it. The link is not resolved in the record, so both spellings are expected.
        const QByteArray linked = root() + "/share-link/other/e.com";
        EXPECT_EQ(pathsOf(prescan), (named + QSet<QByteArray> { other, linked }));
        EXPECT_EQ(pathsOf(found), (named + QSet<QByteArray> { other, linked }));
    }
    manager().setFullScan(false);

    // The single-file scan: every named file reaches the engine, the program's own files do not.
    const auto scanFile = [this](const QByteArray& path) {
        // The call answers true for scanned and for passed-over files alike, so the session's
        // count is what tells them apart. A fresh session for each file keeps that count at 0 or
        // 1.
        const AvScanSessionPointer session = manager().beginScanSession();
        EXPECT_TRUE(manager().startScanFileAtPath(path, {}, session));
        return session->filesScanned();
    };
    for (const QByteArray& path : named)
        EXPECT_EQ(scanFile(path), 1u) << path.constData();
    EXPECT_EQ(scanFile(dataFolder + "/Quarantine/planted.com"), 0u);
    EXPECT_EQ(scanFile(QFile::encodeName(m_engine.folder()) + "/planted.com"), 0u);
    // The running test executable is itself one of the program's own files, though it lies in
    // neither the data folder nor the engine's folder.
    EXPECT_EQ(scanFile(QFile::encodeName(QCoreApplication::applicationFilePath())), 0u);
}

// The fixed system folders stay out of every scan, but a scan says which it passed over: the engine's sessions name
// them (here /opt, in a mount namespace of the test's own).
TEST_F(ScanningTest, FixedSystemFoldersAreNeverHandedToTheEngineButNamed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a mount namespace with a tmpfs of its own on /opt";
    if (!hx::test::inPrivateFolder("/opt"))
        return;
    // Together with sub/f.com this makes two files below /opt/tools, the 2 in the first case. The
    // path is kept for the single-file scan at the end.
    const QByteArray file = hx::test::writeTreeFile("/opt", "tools/e.com", RealEngine::eicar());
    hx::test::writeTreeFile("/opt", "tools/sub/f.com", RealEngine::eicar());
    ASSERT_EQ(::mkdir("/opt/empty", 0755), 0);
    NotificationSpy prescan(NotificationNames::kAvPrescanFile);
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    struct Case
    {
        const char* name;
        bool deep;
        QByteArray path;
        // The entry expected is the fixed folder "/opt/", even when the chosen folder lies further
        // down, such as /opt/tools.
        QStringList passedOver;
        quint64 filesPassedOver;
    };
    // The file count depends on whether the folder is read. Choosing /opt/tools counts e.com and
    // sub/f.com, so 2. The deep scan of /opt names the folder but does not look inside, so it
    // reports 0 although the same two files are there.
    const Case cases[] = {
        { "a chosen folder below /opt", false, "/opt/tools", { QStringLiteral("/opt/") }, 2 },
        { "an empty chosen folder below /opt", false, "/opt/empty", { QStringLiteral("/opt/") }, 0 },
        { "a deep scan, which does not read /opt's folders", true, "/opt", { QStringLiteral("/opt/") }, 0 },
        { "a folder elsewhere", false, root(), {}, 0 },
    };
    // The one file of the tree outside /opt. It gives the last case something to announce, so an
    // empty spy at the end would mean a broken scan and not a correct one.
    write("a.txt", "nothing");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        manager().setFullScan(c.deep);
        const AvScanSessionPointer session = manager().beginScanSession();
        EXPECT_TRUE(manager().startScanDirectoryAtPath(c.path, {}, session));
        // Passing over a fixed folder is no shortfall: the scan still ends as completed, and the
        // caller learns of it through the two values checked next.
        EXPECT_EQ(session->outcome(), AvScanSession::Outcome::Completed);
        EXPECT_EQ(session->foldersPassedOver(), c.passedOver);
        EXPECT_EQ(session->filesPassedOver(), c.filesPassedOver);
    }
    manager().setFullScan(false);

    std::optional<QString> message;
    const AvScanSessionPointer single = manager().beginScanSession();
    // A passed-over file is a success with a text: the call returns true, ok is true, and the
    // message names the prefix that matched.
    EXPECT_TRUE(manager().startScanFileAtPath(
        file,
        [&message](bool ok, const QString&, const QString& text) {
            EXPECT_TRUE(ok);
            message = text;
        },
        single));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return message.has_value(); }));
    EXPECT_EQ(*message, QStringLiteral("Skip ignored filepath: \"/opt/tools/e.com\", because of prefix: \"/opt/\""));
    EXPECT_EQ(single->foldersPassedOver(), QStringList { QStringLiteral("/opt/") });
    EXPECT_EQ(single->filesPassedOver(), 1u);
    // Both spies have been listening since before the first case, so these two checks cover the
    // four folder scans and the single-file scan together.
    EXPECT_EQ(pathsOf(prescan), QSet<QByteArray> { root() + "/a.txt" });
    EXPECT_EQ(found.count(), 0u);
}

TEST_F(ScanningTest, LinksPipesAndNonUtf8Names)
{
    // The link's target lies outside the scanned tree, so following the link would show up as a
    // second detection.
    QTemporaryDir outside;
    const QByteArray outsideEicar = QFile::encodeName(outside.path()) + "/e.com";
    {
        // The inner block closes the file at its end, which puts the buffered bytes on disk before
        // the scan can look for them.
        QFile file(QFile::decodeName(outsideEicar));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RealEngine::eicar());
    }
    QDir().mkpath(m_tree.path() + QStringLiteral("/loop"));
    // Points back to the root of the tree. A walk that followed it would go round through
    // loop/up/loop/up and report the same files under ever longer paths.
    ASSERT_EQ(::symlink(root().constData(), QByteArray(root() + "/loop/up").constData()), 0);
    ASSERT_EQ(::symlink(outsideEicar.constData(), QByteArray(root() + "/link.com").constData()), 0);
    // Opening a pipe for reading blocks until someone opens it for writing, and nobody does here,
    // so a scan that tried would hang.
    ASSERT_EQ(::mkfifo(QByteArray(root() + "/pipe").constData(), 0600), 0);
    // The bytes 0xff and 0xfe cannot occur in UTF-8, so this name would not survive a plain round
    // trip through QString. The space after them also ends the hex escape, which would otherwise
    // take in following hex digits.
    const QByteArray odd = write("bad\xff\xfe name.com", RealEngine::eicar());

    NotificationSpy found(NotificationNames::kAvFoundInfected);
    EXPECT_TRUE(scanTree());
    // Of everything planted only the oddly named regular file counts; the loop, the link and the
    // pipe add nothing.
    ASSERT_EQ(found.count(), 1u);
    const QVariantMap threat = found.last().userInfo;
    EXPECT_EQ(ThreatRecord::filePathBytes(threat), odd);

    // Later actions reach the same file by its bytes.
    std::optional<QVariantMap> quarantined;
    // The outcome comes through the callback, where an empty message means success. The wait below
    // is needed before the record can be read.
    AntivirusUtils().quarantineThreat(threat, [&quarantined](const QVariantMap& record, const QString& message) {
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        quarantined = record;
    });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return quarantined.has_value(); }));
    EXPECT_FALSE(exists(odd));
    QFile copy(quarantined->value(ThreatRecord::QURANTINED_FILE_PATH).toString());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // The quarantined copy is stored scrambled. XOR undoes itself, so applying it again has to
    // give back the bytes of the original file.
    EXPECT_EQ(Scrambler::dataXOR(copy.readAll()), RealEngine::eicar());
}

TEST_F(ScanningTest, FilesRemovedDuringTheScanArePassedOver)
{
    // Filled completely before the scan starts, since the observer goes through the list by
    // reference while the walk is running.
    QList<QByteArray> files;
    for (int i = 0; i < 20; ++i)
        files.append(write("d/e" + QByteArray::number(i) + ".com", RealEngine::eicar()));
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    const auto token = NotificationCenter::defaultCenter().addObserver(
        NotificationNames::kAvPrescanFile, [&files](const Notification& notification) {
            // Sparing the announced file leaves exactly one of the twenty to detect. The other
            // nineteen vanish although the walk may have listed them already, and that must
            // neither fail the scan nor produce a record.
            const QByteArray current = ThreatRecord::filePathBytes(notification.userInfo);
            for (const QByteArray& file : files) {
                if (file != current)
                    ::unlink(file.constData());
            }
        });
    EXPECT_TRUE(scanTree());
    // The observer refers to a local list, so it has to be removed before the test ends, or a
    // later scan would call it with a dangling reference.
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(found.count(), 1u);
}

TEST_F(ScanningTest, StopEndsTheWalkAfterTheCurrentFile)
{
    // Spreads 60 files over the folders s/0 to s/3, 15 in each, so that a stop at the tenth has
    // both files and folders left to leave out.
    for (int i = 0; i < 60; ++i)
        write("s/" + QByteArray::number(i % 4) + "/f" + QByteArray::number(i), "clean");
    std::size_t seen = 0;
    const auto token = NotificationCenter::defaultCenter().addObserver(
        NotificationNames::kAvPrescanFile, [this, &seen](const Notification&) {
            // Compares for equality so that the stop is requested once. The request comes from
            // inside the announcement of the tenth file.
            if (++seen == 10)
                manager().setStopScanning(true);
        });
    // A scan that was stopped still returns true; being stopped is not a failure.
    EXPECT_TRUE(scanTree());
    NotificationCenter::defaultCenter().removeObserver(token);
    // Exactly 10: no file is announced after the one during which the stop came.
    EXPECT_EQ(seen, 10u);
    EXPECT_FALSE(manager().isScanning());
}

TEST_F(ScanningTest, PseudoFileSystemsAreNotRead)
{
    NotificationSpy prescan(NotificationNames::kAvPrescanFile);
    manager().setFullScan(true);
    // Scanning a virtual file system succeeds without touching a file. The spy's count below, not
    // this result, shows that nothing was read.
    EXPECT_TRUE(scanTree(QStringLiteral("/proc")));
    EXPECT_TRUE(scanTree(QStringLiteral("/sys/kernel")));
    manager().setFullScan(false);
    // Not even a custom scan reads the kernel's virtual files.
    EXPECT_TRUE(scanTree(QStringLiteral("/proc/self")));
    EXPECT_EQ(prescan.count(), 0u);

    // A proc mount inside an ordinary tree (needs root).
    const QByteArray mountPoint = root() + "/mnt/proc";
    QDir().mkpath(QFile::decodeName(mountPoint));
    // Lies beside the mount point, to show that the walk skips the mounted file system and goes on
    // with the rest of the folder.
    const QByteArray file = write("mnt/plain.txt", "x");
    // The checks above need no special rights and have run by now; only the part with a mount is
    // skipped.
    if (::mount("proc", mountPoint.constData(), "proc", 0, nullptr) != 0)
        GTEST_SKIP() << "needs root: the test mounts a proc file system, which only root may do";
    manager().setFullScan(true);
    // EXPECT matters here: an ASSERT that failed would leave the test before the unmount below,
    // with a proc file system still mounted inside the temporary tree.
    EXPECT_TRUE(scanTree());
    ::umount2(mountPoint.constData(), MNT_DETACH);
    // The spy was still empty before the mount, so this set stems from the last scan alone.
    EXPECT_EQ(pathsOf(prescan), QSet<QByteArray> { file });
}

TEST_F(ScanningTest, WalkReadsFoldersDownTo150LevelsBelowTheStart)
{
    // The name itself is the first level and the loop adds the rest: chain("a", 3) gives
    // "a/d/d/e.com", a file in the third folder below the start.
    const auto chain = [](const char* name, int levels) -> QByteArray {
        QByteArray path = name;
        for (int level = 1; level < levels; ++level)
            path += "/d";
        return path + "/e.com";
    };
    const QByteArray deepest = write(chain("a", 150), RealEngine::eicar());
    // One level more than its neighbour. The folder holding this file is the 151st below the start
    // and is no longer read, so the pair pins the limit from both sides.
    write(chain("b", 151), RealEngine::eicar());
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    const AvScanSessionPointer session = manager().beginScanSession();
    EXPECT_TRUE(manager().startScanDirectoryAtPath(m_tree.path(), {}, session));
    // The file in the 150th folder is found, so reaching the limit in one branch does not cost the
    // files within it.
    EXPECT_EQ(pathsOf(found), QSet<QByteArray> { deepest });
    // What lies below is not scanned, and the scan says so.
    EXPECT_EQ(session->outcome(), AvScanSession::Outcome::Incomplete);
    EXPECT_EQ(session->cause(), AvScanSession::Cause::FolderTooDeep);
    EXPECT_EQ(session->filesNotScanned(), 1u);
}

// A tree deeper than the system's path limit, as an archive can unpack it, with a detection at its bottom and one
// beside it.
class DeepTreeTest : public ScanningTest
{
protected:
    void SetUp() override
    {
        // Has to come first: root() and write() rely on the tree the base fixture sets up.
        ScanningTest::SetUp();
        m_deep = hx::test::writeDeepFile(root(), "deep.com", RealEngine::eicar());
        m_near = write("near.com", RealEngine::eicar());
        // Guards the premise of these tests. With a shorter path they would pass without going
        // beyond the limit at all.
        ASSERT_GT(m_deep.size(), PATH_MAX);
    }
    // QTemporaryDir cannot remove what lies beyond the limit.
    void TearDown() override { hx::test::removeTreeFolder(root() + '/' + QByteArray(202, 'd')); }

    QByteArray deepFolder() const { return m_deep.left(m_deep.lastIndexOf('/')); }

    // The full path in bytes, longer than PATH_MAX, so the plain system calls refuse it as too
    // long. The tests open and check it through AnyLengthPath.
    QByteArray m_deep;
    QByteArray m_near;
};

TEST_F(DeepTreeTest, EveryFolderScanCallFindsTheFileBeyondThePathLimit)
{
    struct Case
    {
        const char* call;
        QSet<QByteArray> found;
        // Takes the manager and session as arguments because the cases are built once and each is
        // run with a new session for every worker count.
        std::function<void(AvManager&, const AvScanSessionPointer&)> scan;
    };
    const QString tree = m_tree.path();
    // The qualifier is needed: inside its own initializer the bare name already means the local
    // variable, which hides the member function.
    const QByteArray deepFolder = this->deepFolder();
    const Case cases[] = {
        { "one folder", { m_deep, m_near },
            [tree](AvManager& manager, const AvScanSessionPointer& session) {
                EXPECT_TRUE(manager.startScanDirectoryAtPath(tree, {}, session));
            } },
        { "folders", { m_deep, m_near },
            [tree](AvManager& manager, const AvScanSessionPointer& session) {
                EXPECT_TRUE(manager.startScanDirectoriesAtPaths({ tree }, {}, session));
            } },
        { "the deep folder itself", { m_deep },
            [deepFolder](AvManager& manager, const AvScanSessionPointer& session) {
                EXPECT_TRUE(manager.startScanDirectoryAtPath(deepFolder, {}, session));
            } },
    };
    // Each of the three calls runs with one worker and with four, six runs in all, and the results
    // must not depend on how the files are shared out.
    for (int workers : { 1, 4 }) {
        manager().setScanWorkerCount(workers);
        for (const Case& scan : cases) {
            SCOPED_TRACE(testing::Message() << scan.call << ", " << workers << " workers");
            // Created anew for each run, so the paths of one run cannot hide a file missed by the
            // next.
            NotificationSpy found(NotificationNames::kAvFoundInfected);
            const AvScanSessionPointer session = manager().beginScanSession();
            scan.scan(manager(), session);
            EXPECT_EQ(pathsOf(found), scan.found);
            EXPECT_EQ(session->outcome(), AvScanSession::Outcome::Completed);
            // Every file in this tree is infected, so the number of found paths is also the number
            // of files scanned: 2 for the tree, 1 for the deep folder.
            EXPECT_EQ(session->filesScanned(), quint64(scan.found.size()));
            EXPECT_EQ(session->filesNotScanned(), 0u);
        }
    }
}

TEST_F(DeepTreeTest, TheFileBeyondThePathLimitIsScannedAloneQuarantinedAndRestored)
{
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    const AvScanSessionPointer session = manager().beginScanSession();
    EXPECT_TRUE(manager().startScanFileAtPath(m_deep, {}, session));
    EXPECT_EQ(session->outcome(), AvScanSession::Outcome::Completed);
    EXPECT_EQ(pathsOf(found), QSet<QByteArray> { m_deep });
    // Stops the test here if nothing was found, since the next step takes the last record.
    ASSERT_FALSE(found.records().empty());

    std::optional<std::pair<QVariantMap, QString>> quarantined;
    AntivirusUtils().quarantineThreat(
        found.last().userInfo, [&quarantined](const QVariantMap& record, const QString& message) {
            quarantined = { record, message };
        });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return quarantined.has_value(); }));
    EXPECT_TRUE(quarantined->second.isEmpty()) << quarantined->second.toStdString();
    struct stat info;
    // Goes through AnyLengthPath because a plain lstat would fail on the length alone, even with
    // the file still in place, and so would prove nothing.
    EXPECT_NE(AnyLengthPath::stat(m_deep.constData(), &info, AT_SYMLINK_NOFOLLOW), 0);
    QFile copy(quarantined->first.value(ThreatRecord::QURANTINED_FILE_PATH).toString());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(Scrambler::dataXOR(copy.readAll()), RealEngine::eicar());

    // And it goes back where it was.
    const ThreatFileActions::Outcome restored = ThreatFileActions::restore(quarantined->first);
    EXPECT_TRUE(restored.ok()) << restored.reason.toStdString();
    // QFile cannot open a path this long by name, so it is handed an open descriptor instead.
    // QFile does not close a descriptor passed this way; the UniqueFd keeps ownership and,
    // declared first, outlives it.
    const UniqueFd file(AnyLengthPath::open(m_deep.constData(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file.isValid());
    QFile back;
    ASSERT_TRUE(back.open(file.get(), QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), RealEngine::eicar());
}

// The engine passes over a file larger than it scans: with the test string in its first bytes it is found by no scan,
// so such a file is counted as not scanned, with why, and never as scanned.
TEST_F(ScanningTest, AFileLargerThanTheEngineScansIsNotScannedAndTheScanSaysWhy)
{
    const QByteArray small = write("big/small.com", RealEngine::eicar());
    const QByteArray large = root() + "/big/disk.img";
    // One megabyte above the limit asserted next, with the test string at the very start, so an
    // engine that read even the beginning could report it.
    ASSERT_TRUE(writeSparse(large, RealEngine::eicar(), 401ll * 1024 * 1024));
    // The 401 MB above are too large only as long as the limit is 400 MB. If the limit changes,
    // the test stops here and not with a puzzling count further down.
    ASSERT_EQ(manager().getScanSizeLimit(), std::optional<quint64>(400ull * 1024 * 1024));
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    LogCapture log;

    const AvScanSessionPointer folder = manager().beginScanSession();
    EXPECT_TRUE(manager().startScanDirectoryAtPath(m_tree.path(), {}, folder));
    EXPECT_EQ(pathsOf(found), QSet<QByteArray> { small });
    // The small file counts as scanned and the large one under its cause, not in both places.
    // Outcome 4 is the incomplete one.
    EXPECT_EQ(summary(*folder), "outcome=4 scanned=1 FileTooLarge=1");
    EXPECT_TRUE(
        log.contains(QStringLiteral("larger than the 400 MB the engine scans): %1.").arg(QFile::decodeName(large))))
        << log.texts().join(u'\n').toStdString();

    // Chosen alone, it is not scanned either.
    std::optional<std::pair<bool, QString>> result;
    const AvScanSessionPointer single = manager().beginScanSession();
    // Unlike the folder scan, which returns true with the same file in it, the single-file call
    // returns false: here the file left out is all that was asked for.
    EXPECT_FALSE(manager().startScanFileAtPath(
        QFile::decodeName(large), [&result](bool ok, const QString&, const QString& text) { result.emplace(ok, text); },
        single));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return result.has_value(); }));
    EXPECT_FALSE(result->first);
    EXPECT_EQ(summary(*single), "outcome=4 scanned=0 FileTooLarge=1");
}

// Files that cannot be read and folders that cannot be opened are counted apart: the user's own (in the home, or the
// user's) make the scan incomplete, other users' are only counted. Scanned as an unprivileged user, since root reads
// everything.
TEST_F(ScanningTest, UnreadableFilesAndFoldersAreCountedApartByWhoseTheyAre)
{
    if (!hx::test::canActAsOtherUser())
        GTEST_SKIP() << "scanning as another user needs root";
    const QByteArray home = root() + "/home";
    const QByteArray downloads = home + "/Downloads";
    write("home/Downloads/eicar.com", RealEngine::eicar());
    // Belongs to the user but gets mode 0 below, so the owner is refused as well. It stands for a
    // file of one's own that cannot be read.
    const QByteArray ownFile = write("home/Downloads/locked.com", RealEngine::eicar());
    write("home/Downloads/closed/inside.com", RealEngine::eicar());
    // As "sudo tar x" leaves one: root's, readable by root alone, in the user's Downloads.
    write("home/Downloads/unpacked/inside.com", RealEngine::eicar());
    write("elsewhere/readable.txt", "clean");
    const QByteArray othersFile = write("elsewhere/secret.com", RealEngine::eicar());
    write("elsewhere/private/inside.com", RealEngine::eicar());
    const QByteArray ownOutside = write("mine/locked.com", RealEngine::eicar());
    ASSERT_TRUE(hx::test::giveToOtherUser(QFile::decodeName(home)));
    ASSERT_TRUE(hx::test::giveToOtherUser(QFile::decodeName(root() + "/mine")));
    // Has to follow the hand-over of the home folder, which could otherwise give these two to the
    // user again. Root has to own them for the mode 0700 set below to shut the user out.
    ASSERT_EQ(::lchown(QByteArray(downloads + "/unpacked").constData(), 0, 0), 0);
    ASSERT_EQ(::lchown(QByteArray(downloads + "/unpacked/inside.com").constData(), 0, 0), 0);
    // The tree's root is opened to all so that the other user can get in at all. Mode 0 locks out
    // even the owner, while 0600 and 0700 on root's entries lock out everyone but root.
    for (const auto& [path, mode] : std::initializer_list<std::pair<QByteArray, mode_t>> { { root(), 0755 },
             { ownFile, 0 }, { downloads + "/closed", 0 }, { downloads + "/unpacked", 0700 }, { othersFile, 0600 },
             { root() + "/elsewhere/private", 0700 }, { ownOutside, 0 } })
        ASSERT_EQ(::chmod(path.constData(), mode), 0) << path.constData();

    // Scanned in a child process that has dropped to the other user, with that user's home.
    const auto scanAsOtherUser = [&](const QByteArray& folder) {
        // The child has its own copy of memory, so a session filled there is not visible here. The
        // pipe carries its summary back as text.
        int channel[2];
        if (::pipe(channel) != 0)
            return QByteArray("no pipe");
        // The pipe is read only after this returns, so what the child writes has to fit into the
        // pipe's buffer, as a single summary line does.
        const bool ran = hx::test::runAsOtherUser([&] {
            ::close(channel[0]);
            // Set in the child alone, so the test process keeps its own home. It decides which
            // paths count as the user's.
            qputenv("HOME", home);
            const AvScanSessionPointer session = manager().beginScanSession();
            manager().startScanDirectoryAtPath(QFile::decodeName(folder), {}, session);
            const QByteArray text = summary(*session);
            return ::write(channel[1], text.constData(), size_t(text.size())) == text.size();
        });
        ::close(channel[1]);
        // This process's writing end is closed by now. If it stayed open, the loop below would
        // never see the end of the data and would wait for good.
        QByteArray text;
        char buffer[256];
        for (ssize_t got; (got = ::read(channel[0], buffer, sizeof(buffer))) > 0;)
            text.append(buffer, got);
        ::close(channel[0]);
        // A failed run gives a text that can match no expected summary, and what did arrive is
        // kept for the failure message.
        return ran ? text : "the scan as the other user failed: " + text;
    };
    // eicar.com is the one scanned, locked.com the file not permitted, and closed and unpacked the
    // two folders. unpacked belongs to root but counts with the user's own because it lies in the
    // home.
    EXPECT_EQ(scanAsOtherUser(downloads), "outcome=4 scanned=1 FileNotPermitted=1 FolderNotOpened=2");
    // Another user's file and folder in a folder of the user's: counted, and the scan is complete.
    EXPECT_EQ(
        scanAsOtherUser(root() + "/elsewhere"), "outcome=1 scanned=1 OthersFileNotPermitted=1 OthersFolderNotOpened=1");
    // The user's own file outside the home.
    EXPECT_EQ(scanAsOtherUser(root() + "/mine"), "outcome=4 scanned=0 FileNotPermitted=1");
}

TEST_F(ScanningTest, MissingFoldersEndTheScan)
{
    std::optional<QString> message;
    const AvScanSessionPointer session = manager().beginScanSession();
    // The failure is known when the call returns, but the completion is delivered through the main
    // queue, so the message has to be waited for.
    EXPECT_FALSE(manager().startScanDirectoryAtPath(
        m_tree.path() + QStringLiteral("/missing"),
        [&message](bool ok, const QString&, const QString& text) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(mainQueue::isMainThread());
            message = text;
        },
        session));
    // Checked before the wait: the scanning state is already cleared while the completion may
    // still be outstanding.
    EXPECT_FALSE(manager().isScanning());
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return message.has_value(); }));
    EXPECT_EQ(*message, QStringLiteral("Cannot access directory"));
    EXPECT_EQ(session->outcome(), AvScanSession::Outcome::Failed);
    EXPECT_EQ(session->cause(), AvScanSession::Cause::FolderNotReadable);

    const QByteArray first = write("one/a.com", RealEngine::eicar());
    // Comes after the missing folder in the list, so it must not be reached. Its absence from the
    // announced paths shows that the list ends at the first folder that fails.
    write("three/c.com", RealEngine::eicar());
    NotificationSpy prescan(NotificationNames::kAvPrescanFile);
    QStringList calls;
    EXPECT_FALSE(manager().startScanDirectoriesAtPaths(
        { m_tree.path() + QStringLiteral("/one"), m_tree.path() + QStringLiteral("/two"),
            m_tree.path() + QStringLiteral("/three") },
        [&calls](bool ok, const QString& path, const QString& text) {
            // Writes ok as 0 or 1 and keeps the last part of the path, so a call about /…/two
            // reads "0 two Cannot access directory". Passing path and text in one arg() call keeps
            // a percent sign in the path from being taken as a place holder.
            calls << QStringLiteral("%1 %2 %3").arg(ok).arg(path.section(u'/', -1), text);
        }));
    // One completion for the whole list, naming the folder that failed, and it has come by the
    // time the call returns: nothing is waited for here.
    EXPECT_EQ(calls, QStringList { QStringLiteral("0 two Cannot access directory") });
    // The folder before the missing one was scanned all the same; its results are kept although
    // the call returned false.
    EXPECT_EQ(pathsOf(prescan), QSet<QByteArray> { first });
    EXPECT_FALSE(manager().isScanning());

    calls.clear();
    EXPECT_TRUE(manager().startScanDirectoriesAtPaths(
        { m_tree.path() + QStringLiteral("/one") }, [&calls](bool ok, const QString& path, const QString& text) {
            calls << QStringLiteral("%1 %2 %3").arg(ok).arg(path, text);
        }));
    // On success the path and the message are both empty, which leaves the two separating spaces
    // after the 1.
    EXPECT_EQ(calls, QStringList { QStringLiteral("1  ") });
}

TEST_F(ScanningTest, SingleFileScan)
{
    const QByteArray eicar = write("single.com", RealEngine::eicar());
    const QByteArray allowed = write("allowed.com", RealEngine::eicar());
    // Allowed by its full path, so the other file with the same content is still detected.
    AvAllowedItem(QFile::decodeName(allowed), AvAllowedItem::AvAllowedTypeFileByPath).saveModel();
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    NotificationSpy prescan(NotificationNames::kAvPrescanFile);

    std::vector<std::pair<bool, QString>> results;
    const auto completion = [&results](bool ok, const QString&, const QString& message) {
        EXPECT_TRUE(mainQueue::isMainThread());
        results.emplace_back(ok, message);
    };
    EXPECT_TRUE(manager().startScanFileAtPath(QFile::decodeName(eicar), completion));
    EXPECT_TRUE(manager().startScanFileAtPath(QFile::decodeName(allowed), completion));
    // Both calls have returned, but their completions come through the main queue. They arrive in
    // the order of the calls, which the indexes below rely on.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0], std::make_pair(true, QString()));
    EXPECT_EQ(
        results[1].second, QStringLiteral("Skip Allowed Item at filepath: \"%1\".").arg(QFile::decodeName(allowed)));
    EXPECT_EQ(pathsOf(found), QSet<QByteArray> { eicar });
    // A single-file scan does not announce its file, unlike a folder scan, so observers of that
    // notification learn nothing of it.
    EXPECT_EQ(prescan.count(), 0u);

    // With the engine shut down, the file that was scanned above now fails, which shows that the
    // error is passed on to the completion and not taken for a clean file.
    manager().deinitialize();
    // The wait below looks for exactly one result, so the two earlier ones have to go first.
    results.clear();
    EXPECT_FALSE(manager().startScanFileAtPath(QFile::decodeName(eicar), completion));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return results.size() == 1; }));
    EXPECT_FALSE(results[0].first);
    // Compares just the beginning, since the rest of the message depends on the path and on the
    // error code.
    EXPECT_TRUE(results[0].second.startsWith(QStringLiteral("Scan file: Call SDK Scan FAILED")));
}

} // namespace
