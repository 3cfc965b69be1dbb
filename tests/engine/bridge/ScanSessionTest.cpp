// Scan sessions with the real engine: one scan at a time, a stop token per scan, failed and incomplete scans, the
// apply-definitions entry, the engine's temporary folder, parallel scans against one worker, and workers whose
// scanning processes die or are stopped.

#include "engine/RealEngine.h"

#include "engine/allowed/AvAllowedItem.h"
#include "engine/library/AvEngineTempFolder.h"
#include "engine/quarantine/ThreatRecord.h"
#include "engine/scanning/AvScanQueue.h"
#include "foundation/AppStorageManager.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/NotificationNames.h"
#include "platform/FileEventSource.h"
#include "platform/UserDefaults.h"
#include "support/Gate.h"
#include "support/LogCapture.h"
#include "support/NotificationSpy.h"
#include "support/ProcessTree.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using hx::test::Gate;
using hx::test::NotificationSpy;
using hx::test::RealEngine;
using hx::test::TestEnvironment;
using Outcome = AvScanSession::Outcome;

namespace {

// Holds what a scan's completion callback reported, so that a test can compare it afterwards. The
// callback writes through a pointer to this object, so the object has to stay in place and alive
// until the callback has run.
struct Completion
{
    // Tells a callback that has not come yet from one that reported failure, as ok is false in
    // both cases.
    bool called = false;
    bool ok = false;
    QString path;
    QString message;

    // Hands out a callback bound to this object; a later call overwrites what an earlier one
    // stored. A refused scan is answered after the start call has returned, so a test waits for
    // called before its Completion goes out of scope.
    AvManager::ScanCompletion block()
    {
        return [this](bool isOk, const QString& p, const QString& m) {
            called = true;
            ok = isOk;
            path = p;
            message = m;
        };
    }
};

class ScanSessionTest : public hx::test::RealEngineTreeTest
{
protected:
    void SetUp() override
    {
        RealEngineTreeTest::SetUp();
        // Short delays, so that the failed attempts and retries provoked below follow each other
        // within a test's waiting time.
        manager().setReinitializeRetryDelays(std::chrono::milliseconds(20), std::chrono::milliseconds(80));
    }

    QString tree() const { return m_tree.path(); }

    // Spreads the files over the five folders c/0 to c/4, so that a walk has several folders to
    // enter: file 7 becomes c/2/f7 with the text "clean 7". A second call with the same count
    // writes the same paths, so repeated rounds keep the same number of files.
    void writeCleanFiles(int count)
    {
        for (int i = 0; i < count; ++i)
            write("c/" + QByteArray::number(i % 5) + "/f" + QByteArray::number(i), "clean " + QByteArray::number(i));
    }
};

// Each case runs its first scan on this thread and tries the second from inside a notification
// which that scan posts, so the two certainly overlap. The second must be refused whichever kind
// of scan holds the slot. The rest of the test covers sessions claimed by hand.
TEST_F(ScanSessionTest, OneScanAtATimeWhateverItsKind)
{
    // The first case waits for a detection, so the scanned file has to be an infected one.
    const QByteArray eicar = write("one/eicar.com", RealEngine::eicar());
    write("one/clean.txt", "clean");
    NotificationCenter& center = NotificationCenter::defaultCenter();

    struct Case
    {
        const char* name;
        // Runs the first scan; the observer below tries a second one while it runs.
        std::function<bool()> first;
        // Has to be a notification the first scan posts before its start call returns; otherwise
        // secondStarted stays empty and the test ends at the assertion below.
        QString duringNotification;
        std::function<bool(Completion&)> second;
    };
    const QString folder = tree() + QStringLiteral("/one");
    const QString file = QFile::decodeName(eicar);
    const Case cases[] = {
        { "single file, then a folder", [&] { return manager().startScanFileAtPath(file, {}); },
            NotificationNames::kAvFoundInfected,
            [&](Completion& c) { return manager().startScanDirectoryAtPath(folder, c.block()); } },
        { "folder, then a single file", [&] { return manager().startScanDirectoryAtPath(folder, {}); },
            NotificationNames::kAvPrescanFile,
            [&](Completion& c) { return manager().startScanFileAtPath(file, c.block()); } },
        { "several folders, then several folders",
            [&] { return manager().startScanDirectoriesAtPaths({ folder }, {}); }, NotificationNames::kAvPrescanFile,
            [&](Completion& c) { return manager().startScanDirectoriesAtPaths({ folder }, c.block()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Completion refused;
        // Empty means that the notification never came, which is a different failure from a second
        // scan that was refused (false) or let in (true).
        std::optional<bool> secondStarted;
        bool scanningDuring = false;
        const auto token = center.addObserver(c.duringNotification, [&](const Notification&) {
            // The folder holds two files, so a folder scan announces more than one; only the first
            // announcement tries a second scan.
            if (secondStarted)
                return;
            scanningDuring = manager().isScanning();
            secondStarted = c.second(refused);
        });
        EXPECT_TRUE(c.first());
        // The observer refers to variables of this round of the loop, so it must be gone before
        // the round ends.
        center.removeObserver(token);
        EXPECT_TRUE(scanningDuring);
        ASSERT_TRUE(secondStarted.has_value());
        EXPECT_FALSE(*secondStarted);
        // Waiting lets the main queue deliver the refusal. Without it the answer would arrive
        // after refused has been destroyed.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return refused.called; }));
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.message, QStringLiteral("A scan is already running."));
        // The refused attempt must neither keep the slot nor take it over once the first scan is
        // done.
        EXPECT_FALSE(manager().isScanning());
    }

    // A session claimed for a scan holds the slot until that scan ran, or until it is dropped unused; it runs one scan.
    AvScanSessionPointer claimed = manager().beginScanSession();
    ASSERT_TRUE(claimed);
    EXPECT_TRUE(manager().isScanning());
    // A null session is how a caller learns that the slot is taken.
    EXPECT_EQ(manager().beginScanSession(), nullptr);
    // This was the only pointer to the session, so letting go of it gives the slot back although
    // no scan ever ran.
    claimed.reset();
    EXPECT_FALSE(manager().isScanning());
    claimed = manager().beginScanSession();
    Completion first;
    EXPECT_TRUE(manager().startScanDirectoryAtPath(folder, first.block(), claimed));
    // The session has ended although claimed still points to it: after a scan, the slot no longer
    // depends on who keeps the pointer. The outcome and the counts stay readable through it.
    EXPECT_TRUE(claimed->ended());
    EXPECT_EQ(claimed->outcome(), Outcome::Completed);
    // Both eicar.com and clean.txt count: a file with a detection is a scanned file too.
    EXPECT_EQ(claimed->filesScanned(), 2u);
    EXPECT_EQ(first.message, QString());
    Completion reused;
    // The slot is free at this point, so the refusal comes from the session itself, which has
    // already been used up.
    EXPECT_FALSE(manager().startScanDirectoryAtPath(folder, reused.block(), claimed));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return reused.called; }));
}

// Holds a walk at its third file, stops it, and checks that the slot stays taken until the walk
// has really ended. A fresh scan must then not inherit the stop. One and four workers are both
// tried, as a stop has to reach files being handled side by side.
TEST_F(ScanSessionTest, StopEndsOnlyItsOwnScanAndTheSessionLastsUntilTheWalkEnded)
{
    for (int workers : { 1, 4 }) {
        SCOPED_TRACE(workers);
        manager().setScanWorkerCount(workers);
        writeCleanFiles(200);
        Gate gate;
        // Atomic because with several workers the notifications can come from different threads.
        std::atomic<int> prescans { 0 };
        const auto token = NotificationCenter::defaultCenter().addObserver(
            NotificationNames::kAvPrescanFile, [&](const Notification&) {
                // The increment gives each call its own number, so exactly one of them sees 3 and
                // waits at the gate; the others go on.
                if (++prescans == 3)
                    gate.arriveAndWait();
            });
        // Claimed before the thread starts, so that the slot is taken and the session can be
        // examined from here whatever the thread's timing.
        AvScanSessionPointer first = manager().beginScanSession();
        ASSERT_TRUE(first);
        // The start call returns only when the walk is over, so it needs a thread of its own while
        // this one stops the scan.
        std::thread scan([&] { manager().startScanDirectoryAtPath(tree(), {}, first); });
        gate.waitForArrival();

        // Stop, then at once a new scan: it cannot start while the stopped walk still runs.
        manager().setStopScanning(true);
        // The stop is given to the manager, which passes it on to the session of the scan now
        // running.
        EXPECT_TRUE(first->stopRequested());
        Completion tooEarly;
        EXPECT_FALSE(manager().startScanDirectoryAtPath(tree(), tooEarly.block()));
        EXPECT_TRUE(manager().isScanning());
        // The refusal is answered on the main queue; it must arrive while tooEarly still exists.
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return tooEarly.called; }));
        EXPECT_FALSE(tooEarly.ok);
        EXPECT_EQ(tooEarly.message, QStringLiteral("A scan is already running."));
        // Opened only after the refusal was checked, as the walk could otherwise end and free the
        // slot first. It must also come before the join, because the scan cannot finish while one
        // of its notifications waits at the gate.
        gate.open();
        scan.join();
        // Removed after the join: until then a worker may still call the observer, which uses the
        // gate and the counter of this round. It must also not count the files of the next scan.
        NotificationCenter::defaultCenter().removeObserver(token);
        EXPECT_EQ(first->outcome(), Outcome::Stopped);
        // The files already handed to workers finish; no new one starts after the stop.
        EXPECT_LE(prescans.load(), 3 + workers);
        EXPECT_FALSE(manager().isScanning());

        // The next scan has a token of its own and walks everything.
        NotificationSpy prescan(NotificationNames::kAvPrescanFile);
        // Nobody takes the stop back with setStopScanning(false), so a complete second scan shows
        // that the stop stayed with the first session.
        AvScanSessionPointer second = manager().beginScanSession();
        EXPECT_TRUE(manager().startScanDirectoryAtPath(tree(), {}, second));
        EXPECT_EQ(second->outcome(), Outcome::Completed);
        EXPECT_EQ(prescan.count(), 200u);
        EXPECT_EQ(second->filesScanned(), 200u);
    }
}

// Takes the engine away from inside a scan's own notification and checks that no file is lost from
// the counts. Scans started while the engine is down must then fail at once instead of reporting
// an empty success.
TEST_F(ScanSessionTest, AnEngineTornDownMidWalkEndsTheScanIncompleteWithTheCount)
{
    for (int workers : { 1, 4 }) {
        SCOPED_TRACE(workers);
        manager().setScanWorkerCount(workers);
        // The round before left the engine shut down, so each round has to bring it up again.
        ASSERT_EQ(manager().initialize(), SCANAPI_OK);
        writeCleanFiles(100);
        std::atomic<int> prescans { 0 };
        const auto token = NotificationCenter::defaultCenter().addObserver(
            NotificationNames::kAvPrescanFile, [&](const Notification&) {
                // Exactly one notification gets the number 10, so the engine is shut down once, on
                // the thread that delivers this notification.
                if (++prescans == 10)
                    manager().deinitialize();
            });
        AvScanSessionPointer session = manager().beginScanSession();
        Completion completion;
        // The result says that the scan was started, not that it went well: it is true here, while
        // the completion below reports ok as false.
        EXPECT_TRUE(manager().startScanDirectoryAtPath(tree(), completion.block(), session));
        NotificationCenter::defaultCenter().removeObserver(token);
        // No waiting here: a scan that ran has called its completion by the time the start call
        // returns, unlike a refused one.
        ASSERT_TRUE(completion.called);
        EXPECT_EQ(session->outcome(), Outcome::Incomplete);
        // Each of the 100 files has to be on one side or the other; a file dropped silently would
        // make the sum too small.
        EXPECT_EQ(session->filesScanned() + session->filesNotScanned(), 100u);
        // Only files announced before the shutdown can have been scanned, ten at most, so at least
        // 90 must be reported as not scanned.
        EXPECT_GE(session->filesNotScanned(), 100u - 10u);
        EXPECT_FALSE(session->reason().isEmpty());
        EXPECT_EQ(session->cause(), AvScanSession::Cause::EngineNotReady);
        EXPECT_FALSE(completion.ok);
        EXPECT_TRUE(completion.message.startsWith(QStringLiteral("Scan incomplete:")))
            << completion.message.toStdString();
        EXPECT_TRUE(completion.message.contains(QString::number(session->filesNotScanned())));

        // Not running at the start: the scan fails at once, for every kind of scan.
        AvScanSessionPointer folder = manager().beginScanSession();
        Completion failed;
        EXPECT_FALSE(manager().startScanDirectoriesAtPaths({ tree() }, failed.block(), folder));
        EXPECT_EQ(folder->outcome(), Outcome::Failed);
        EXPECT_EQ(folder->cause(), AvScanSession::Cause::EngineNotReady);
        EXPECT_TRUE(failed.message.startsWith(QStringLiteral("Scan failed:")));
        // The session named folder is still held here, so this claim only works because a failed
        // scan gives up the slot by itself.
        AvScanSessionPointer file = manager().beginScanSession();
        EXPECT_FALSE(manager().startScanFileAtPath(tree() + QStringLiteral("/c/0/f0"), {}, file));
        EXPECT_EQ(file->outcome(), Outcome::Failed);
        EXPECT_EQ(file->cause(), AvScanSession::Cause::EngineNotReady);
    }
}

// Follows one request for new definitions through its stages: put off while a scan runs, tried and
// failed after it, repeated until the definitions are readable again. A second request, made with
// no scan running, is served without that delay.
TEST_F(ScanSessionTest, NewDefinitionsApplyAfterTheRunningScanAndAFailedReinitialisationIsRetried)
{
    write("d/eicar.com", RealEngine::eicar());
    writeCleanFiles(20);
    NotificationSpy failed(NotificationNames::kAvEngineReinitializeFailed);
    NotificationSpy reinitialized(NotificationNames::kAvEngineReinitialized);
    // Moving this file aside and back is how the test breaks and repairs the definitions.
    const QString index = m_engine.folder() + QStringLiteral("/idx");

    // Requested during a scan: nothing happens to the engine until the scan has ended.
    Gate gate;
    std::atomic<int> prescans { 0 };
    const auto token
        = NotificationCenter::defaultCenter().addObserver(NotificationNames::kAvPrescanFile, [&](const Notification&) {
              if (++prescans == 5)
                  gate.arriveAndWait();
          });
    AvScanSessionPointer session = manager().beginScanSession();
    std::thread scan([&] { manager().startScanDirectoryAtPath(tree(), {}, session); });
    gate.waitForArrival();
    std::vector<int> codes;
    // Called while the scan waits at the gate, so the request can only be noted down; the callback
    // receives the code of the attempt made later.
    manager().applyNewDefinitions([&codes](int code) { codes.push_back(code); });
    EXPECT_TRUE(manager().avReinitializeAfterScan());
    // The new definitions turn out broken.
    ASSERT_TRUE(QFile::rename(index, index + QStringLiteral(".aside")));
    // Gives a rebuild queued too early the chance to run. With the index already moved aside it
    // would fail and show in the two checks below.
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_TRUE(manager().getIsInitialized()) << "the engine is not rebuilt under the running scan";
    EXPECT_EQ(failed.count(), 0u);
    gate.open();
    scan.join();
    NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(session->outcome(), Outcome::Completed);
    // The 20 clean files and the infected one: the pending request cost the running scan nothing.
    EXPECT_EQ(session->filesScanned(), 21u);

    // After the scan: the attempt fails, is reported, and is retried with a back-off while the engine is down.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !codes.empty(); }));
    // Comparing the whole list also checks that the callback has come only once so far.
    EXPECT_EQ(codes, std::vector<int> { SCANAPI_E_VDF_NOT_FOUND });
    // The first failure is the attempt made for the request, the second a retry that nobody asked
    // for.
    ASSERT_TRUE(failed.waitForCount(2));
    EXPECT_EQ(failed.records()[0].notification.userInfo.value(QStringLiteral("CODE")).toInt(), SCANAPI_E_VDF_NOT_FOUND);
    EXPECT_EQ(failed.records()[1].notification.userInfo.value(QStringLiteral("ATTEMPT")).toInt(), 2);
    EXPECT_FALSE(manager().getIsInitialized());
    // The request stays pending through the failures; this is what the repair below relies on.
    EXPECT_TRUE(manager().avReinitializeAfterScan());

    // The definitions are repaired: the next retry brings the engine back without anyone asking again.
    ASSERT_TRUE(QFile::rename(index + QStringLiteral(".aside"), index));
    ASSERT_TRUE(reinitialized.waitForCount(1));
    // Waited for instead of checked directly, as the flag may be cleared only after the
    // notification has gone out.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !manager().avReinitializeAfterScan(); }));
    EXPECT_TRUE(manager().getIsInitialized());
    AvScanSessionPointer again = manager().beginScanSession();
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    EXPECT_TRUE(manager().startScanDirectoryAtPath(tree(), {}, again));
    EXPECT_EQ(again->outcome(), Outcome::Completed);
    // A detection shows that the engine came back with working definitions, not merely marked as
    // initialized.
    EXPECT_EQ(found.count(), 1u);

    // With no scan running the request is served at once.
    codes.clear();
    manager().applyNewDefinitions([&codes](int code) { codes.push_back(code); });
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !codes.empty(); }));
    EXPECT_EQ(codes, std::vector<int> { SCANAPI_OK });
    EXPECT_TRUE(manager().getIsInitialized());
}

// Checks the naming of the temporary folder by process number and the sweep that removes what
// ended processes left. What protects a folder from the sweep is a lock held on it, so the test
// sets up one locked folder and one without a lock.
TEST_F(ScanSessionTest, EachProcessHasItsOwnEngineTemporaryFolderAndLeftoversAreRemoved)
{
    const QString pid = QString::number(QCoreApplication::applicationPid());
    EXPECT_TRUE(QFileInfo(m_engine.folder() + QStringLiteral("/.scantemp/p") + pid).isDir());

    // In another engine folder: one folder a live process holds, one that a killed process left behind.
    QTemporaryDir engineFolder;
    const QString parent = engineFolder.path() + QStringLiteral("/.scantemp");
    // Both numbers lie above the highest process number Linux gives out, 4194304, so neither
    // belongs to a running process. The lock alone has to make the difference.
    const QString held = parent + QStringLiteral("/p999999991");
    const QString abandoned = parent + QStringLiteral("/p999999992");
    QDir().mkpath(held);
    // A folder with contents several levels deep, so that removing it takes more than deleting an
    // empty directory.
    QDir().mkpath(abandoned + QStringLiteral("/clamav-1234.tmp/unpacked"));
    QFile unpacked(abandoned + QStringLiteral("/clamav-1234.tmp/unpacked/member"));
    ASSERT_TRUE(unpacked.open(QIODevice::WriteOnly));
    unpacked.close();
    const QString outside = tree() + QStringLiteral("/outside");
    QFile(outside).open(QIODevice::WriteOnly);
    // One link to a file and one to a whole folder, both pointing out of the abandoned folder. A
    // removal that followed them would delete things that are not the engine's.
    ASSERT_TRUE(QFile::link(outside, abandoned + QStringLiteral("/link")));
    ASSERT_TRUE(QFile::link(tree(), abandoned + QStringLiteral("/folder-link")));
    QProcess holder;
    // Another process takes the lock on the folder and keeps it while its sleep runs, standing for
    // a second live program with the same engine folder.
    holder.start(QStringLiteral("flock"), { held, QStringLiteral("sleep"), QStringLiteral("30") });
    ASSERT_TRUE(holder.waitForStarted());
    // A started process need not hold the lock yet, so the test probes until it does; otherwise
    // the sweep could find the folder unlocked and remove it.
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        const int fd = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_DIRECTORY);
        // The probe does not wait: failing to get the lock means that the other process has it. If
        // the probe does get it, closing the descriptor releases it again, and flock, which waits
        // for its turn, can take it.
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return locked;
    }));

    // One call does both jobs: it answers with this process's own folder and clears the abandoned
    // ones beside it.
    EXPECT_EQ(AvEngineTempFolder::prepare(engineFolder.path()), parent + QStringLiteral("/p") + pid);
    EXPECT_TRUE(QFileInfo(held).isDir());
    EXPECT_FALSE(QFileInfo::exists(abandoned));
    EXPECT_TRUE(QFileInfo::exists(outside)) << "links are removed, never followed";
    EXPECT_TRUE(QFileInfo(tree()).isDir());
    holder.kill();
    holder.waitForFinished();
}

// What a folder scan reported: each detection (path and threat name, as often as reported), the files handed to the
// engine, how many finished, and the statistics counter.
struct ScanReport
{
    // Paths are kept as bytes because some names are not valid UTF-8 and could not be told apart
    // reliably as text. A list rather than a set, so that a detection reported twice shows up.
    QList<QPair<QByteArray, QString>> detections;
    QSet<QByteArray> prescanned;
    std::size_t finished = 0;
    // The growth of the stored counter during this scan, not its total.
    quint64 blocked = 0;
    AvScanSession::Outcome outcome = AvScanSession::Outcome::Running;
};

// Scans one awkward tree with one, two and eight workers and expects equal reports. The single
// worker's report is first checked against known numbers, so that the others are compared with
// something proven.
TEST_F(ScanSessionTest, SeveralWorkersReportTheSameAsOne)
{
    // Many detections, nested archives, links, a FIFO and names that are not UTF-8.
    QTemporaryDir staging;
    const QByteArray stage = QFile::encodeName(staging.path());
    // Of the 120 numbers, 30 are multiples of 4. Of the 14 multiples of 9, the four that are also
    // multiples of 4 (0, 36, 72, 108) are already taken, which leaves 10 files with two threats
    // and 80 clean ones. File 10 goes to t/3/1/.
    for (int i = 0; i < 120; ++i) {
        const QByteArray folder = "t/" + QByteArray::number(i % 7) + "/" + QByteArray::number(i % 3) + "/";
        if (i % 4 == 0)
            write(folder + "eicar" + QByteArray::number(i) + ".com", RealEngine::eicar());
        else if (i % 9 == 0)
            write(folder + "two" + QByteArray::number(i) + ".txt",
                RealEngine::eicar() + "\n HARLIX-FIXTURE-EXPLOIT-MARKER \n");
        else
            write(folder + "clean" + QByteArray::number(i) + ".txt", "clean " + QByteArray::number(i));
    }
    // These bytes are not valid UTF-8, so the name survives only if the path is carried as bytes
    // from the walk to the report. The next line does the same with a folder name.
    write("t/bytes-\xff\xfe-name.com", RealEngine::eicar());
    write("t/\xe9t\xe9/inside.txt", "HARLIX-FIXTURE-ADWARE-MARKER");
    hx::test::writeTreeFile(stage, "inner/eicar.com", RealEngine::eicar());
    hx::test::writeTreeFile(stage, "inner/clean.txt", "clean");
    const auto at = [this](const char* relative) { return QByteArray(root() + relative); };
    // False if the program cannot be started, takes longer than 30 seconds or ends with an error,
    // so a missing zip or tar stops the test at its assertion.
    const auto run = [](const QString& program, const QStringList& arguments, const QString& folder) {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.start(program, arguments);
        return process.waitForFinished(30000) && process.exitCode() == 0;
    };
    const QString stageFolder = staging.path() + QStringLiteral("/inner");
    // Run inside the folder so that the members carry plain names. The infected file ends up in
    // inner.zip, within middle.tar.gz, within outer.zip, and only the last of these is put in the
    // scanned tree.
    ASSERT_TRUE(run(QStringLiteral("zip"),
        { QStringLiteral("-q"), QStringLiteral("../inner.zip"), QStringLiteral("eicar.com"),
            QStringLiteral("clean.txt") },
        stageFolder));
    ASSERT_TRUE(run(QStringLiteral("tar"),
        { QStringLiteral("-czf"), QStringLiteral("middle.tar.gz"), QStringLiteral("inner.zip") }, staging.path()));
    ASSERT_TRUE(run(QStringLiteral("zip"),
        { QStringLiteral("-q"), QString::fromUtf8(root() + "/t/outer.zip"), QStringLiteral("middle.tar.gz") },
        staging.path()));
    // Opening a FIFO for reading waits for a writer, and there is none: a walk that handed it to
    // the engine could hang.
    ASSERT_EQ(::mkfifo(at("/t/fifo").constData(), 0600), 0);
    // Followed, this link would give the six files of t/0/0 a second time, among them eicar0,
    // two63 and eicar84, which is four detections too many.
    ASSERT_EQ(::symlink(at("/t/0/0").constData(), at("/t/folder-link").constData()), 0);
    ASSERT_EQ(::symlink(at("/t/eicar0.com").constData(), at("/t/file-link.com").constData()), 0);
    // Lies beside the scanned folder t and is reachable only through the link, so a detection here
    // would mean that the walk had left its root.
    write("elsewhere/eicar.com", RealEngine::eicar());
    ASSERT_EQ(::symlink(at("/elsewhere").constData(), at("/t/outside-link").constData()), 0);

    // Runs one folder scan with the given number of workers and gathers everything observed about
    // it. The observers are registered and removed within the call, so reports of different runs
    // cannot mix.
    const auto scan = [this](int workers) {
        manager().setScanWorkerCount(workers);
        ScanReport report;
        // With several workers the observers can run at the same time, and the containers of the
        // report are not safe for that.
        std::mutex mutex;
        NotificationCenter& center = NotificationCenter::defaultCenter();
        const auto found = center.addObserver(NotificationNames::kAvFoundInfected, [&](const Notification& n) {
            std::lock_guard lock(mutex);
            report.detections.append(
                { ThreatRecord::filePathBytes(n.userInfo), n.userInfo.value(ThreatRecord::THREAT_NAME).toString() });
        });
        const auto prescan = center.addObserver(NotificationNames::kAvPrescanFile, [&](const Notification& n) {
            std::lock_guard lock(mutex);
            report.prescanned.insert(ThreatRecord::filePathBytes(n.userInfo));
        });
        const auto finished = center.addObserver(NotificationNames::kAvFileScanEnd, [&](const Notification&) {
            std::lock_guard lock(mutex);
            ++report.finished;
        });
        // The counter carries on from scan to scan, so only the difference belongs to this one.
        const quint64 before = UserDefaults::standard().value(DefaultsKeys::StatThreatsBlocked).toULongLong();
        AvScanSessionPointer session = manager().beginScanSession();
        EXPECT_TRUE(manager().startScanDirectoryAtPath(tree() + QStringLiteral("/t"), {}, session));
        center.removeObserver(found);
        center.removeObserver(prescan);
        center.removeObserver(finished);
        report.outcome = session->outcome();
        report.blocked = UserDefaults::standard().value(DefaultsKeys::StatThreatsBlocked).toULongLong() - before;
        // The order of detections depends on which worker finishes first; sorted lists compare by
        // content, and duplicates still count.
        std::sort(report.detections.begin(), report.detections.end());
        return report;
    };

    const ScanReport one = scan(1);
    EXPECT_EQ(one.outcome, Outcome::Completed);
    // 30 EICAR files, 10 files with two threats each, the two non-UTF-8 names and the archive three levels down.
    EXPECT_EQ(one.detections.size(), 30 + 10 * 2 + 2 + 1);
    // The sum above is 53, and the counter must rise by the same: once per detection, so twice for
    // a file with two threats.
    EXPECT_EQ(one.blocked, quint64(one.detections.size()));
    EXPECT_FALSE(one.prescanned.contains(root() + "/t/fifo"));
    EXPECT_FALSE(one.prescanned.contains(root() + "/t/file-link.com"));
    EXPECT_FALSE(one.prescanned.contains(root() + "/t/outside-link/eicar.com"));
    EXPECT_TRUE(one.prescanned.contains(root() + "/t/bytes-\xff\xfe-name.com"));
    EXPECT_TRUE(one.prescanned.contains(root() + "/t/outer.zip"));
    for (int workers : { 2, 8 }) {
        SCOPED_TRACE(workers);
        const ScanReport many = scan(workers);
        EXPECT_EQ(many.outcome, Outcome::Completed);
        EXPECT_EQ(many.detections, one.detections);
        EXPECT_EQ(many.prescanned, one.prescanned);
        EXPECT_EQ(many.finished, one.finished);
        EXPECT_EQ(many.blocked, one.blocked);
    }
}

} // namespace

// Folder scans whose workers scan in processes of their own, with archives that each hold the EICAR file and large
// files that take the engine long enough to be caught in the middle.
class WorkerProcessScanTest : public ScanSessionTest
{
protected:
    // Used both for the scans and for finding a file's home worker. The two must agree, or the
    // large file could fall to the worker of this process.
    static constexpr int kWorkers = 4;

    void SetUp() override
    {
        ScanSessionTest::SetUp();
        manager().setScanWorkerCount(kWorkers);
    }

    void writeArchives(int count)
    {
        QTemporaryDir staging;
        hx::test::writeTreeFile(QFile::encodeName(staging.path()), "eicar.com", RealEngine::eicar());
        for (int i = 0; i < count; ++i) {
            QProcess zip;
            zip.setWorkingDirectory(staging.path());
            zip.start(QStringLiteral("zip"),
                { QStringLiteral("-q"), tree() + QStringLiteral("/archive%1.zip").arg(i),
                    QStringLiteral("eicar.com") });
            ASSERT_TRUE(zip.waitForFinished(30000) && zip.exitCode() == 0);
        }
    }

    // A large file (sparse: quick to make, as long to scan) that a worker process scans, not the worker of this
    // process: files are made until one's home worker (fixed by its inode) is another one.
    QByteArray writeLargeFileForAWorkerProcess(const QByteArray& name)
    {
        // Below the engine's size limit, so that it is read whole.
        constexpr off_t kSize = 384ll * 1024 * 1024;
        // Not used for scanning, only to ask which worker a file would belong to.
        AvScanQueue queue(kWorkers);
        std::vector<QByteArray> passedOver;
        QByteArray chosen;
        // Each try creates an empty file and looks at its home. Worker 0 is the one in this
        // process, so a file with any other home is chosen and stretched to full size.
        for (int attempt = 0; chosen.isEmpty(); ++attempt) {
            const QByteArray path = root() + '/' + name + QByteArray::number(attempt);
            const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
            struct stat info = {};
            EXPECT_TRUE(fd >= 0 && ::fstat(fd, &info) == 0);
            // Kept until a file is chosen, so that the next one gets another inode.
            if (queue.homeOf(info.st_dev, info.st_ino) == 0)
                passedOver.push_back(path);
            else if (::ftruncate(fd, kSize) == 0)
                chosen = path;
            ::close(fd);
            if (attempt > 100)
                break;
        }
        // The empty files must not stay in the tree, as the tests count exactly: eight archives
        // and one large file make nine.
        for (const QByteArray& path : passedOver)
            ::unlink(path.constData());
        return chosen;
    }

    // Asked anew each time, as a process that died is replaced by one with another number.
    std::vector<pid_t> scanners() { return hx::test::scanningProcesses(manager().locations().scanServer); }

    // Ends every scanning process that opens the file, until told to stop; answers how many it ended.
    class Killer
    {
    public:
        // The path is copied into the thread, while the test is used by reference and so has to
        // outlive this object.
        Killer(WorkerProcessScanTest& test, const QByteArray& path)
            : m_thread([this, &test, path] {
                while (!m_done) {
                    for (pid_t scanner : test.scanners()) {
                        // A process is counted once, however long it takes to go.
                        if (hx::test::hasOpen(scanner, path) && ::kill(scanner, SIGKILL) == 0)
                            m_killed.insert(scanner);
                    }
                    // Short enough to catch a process while it is still reading a file of 384 MiB.
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            })
        {
        }
        // Makes sure the thread is joined also when the test leaves the block early; destroying a
        // running thread object would end the program.
        ~Killer() { stop(); }
        // May be called more than once, as the destructor calls it again. The number is read only
        // after the join, when the thread no longer touches the set.
        int stop()
        {
            m_done = true;
            if (m_thread.joinable())
                m_thread.join();
            return int(m_killed.size());
        }

    private:
        std::atomic<bool> m_done { false };
        std::set<pid_t> m_killed;
        // Declared last, so that the flag and the set exist before the thread that uses them
        // starts.
        std::thread m_thread;
    };
};

// A file gets two tries, each in a process of its own. The first part ends both and expects the
// file to be reported as not scanned; the second ends one and expects nothing to be missing.
TEST_F(WorkerProcessScanTest, AFileWhoseScanningProcessDiesTwiceIsCountedAndReportedAsNotScanned)
{
    writeArchives(8);
    const QByteArray doomed = writeLargeFileForAWorkerProcess("doomed");
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    Completion completion;
    AvScanSessionPointer session = manager().beginScanSession();
    {
        Killer killer(*this, doomed);
        EXPECT_TRUE(manager().startScanDirectoryAtPath(tree(), completion.block(), session));
        // Once, and once more in a fresh process.
        EXPECT_EQ(killer.stop(), 2);
    }
    // All eight archives are still detected, so the loss of a process costs only the file that it
    // died on.
    EXPECT_EQ(found.count(), 8u);
    EXPECT_EQ(session->outcome(), Outcome::Incomplete);
    EXPECT_EQ(session->cause(), AvScanSession::Cause::ProcessingFailed);
    EXPECT_EQ(session->filesNotScanned(), 1u);
    EXPECT_EQ(session->filesScanned(), 8u);
    ASSERT_TRUE(completion.called);
    EXPECT_TRUE(completion.message.startsWith(QStringLiteral("Scan incomplete:"))) << completion.message.toStdString();
    EXPECT_TRUE(completion.message.contains(QStringLiteral("(1 files not scanned)")))
        << completion.message.toStdString();

    // Killed once only: scanned again in a fresh process, and the scan is complete.
    AvScanSessionPointer again = manager().beginScanSession();
    {
        std::atomic<bool> killedOnce { false };
        // Not the Killer above, which goes on until told to stop: here the second try has to be
        // left alone.
        std::thread killer([&] {
            while (!killedOnce) {
                for (pid_t scanner : scanners()) {
                    if (hx::test::hasOpen(scanner, doomed) && ::kill(scanner, SIGKILL) == 0)
                        killedOnce = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        std::thread scan([&] { manager().startScanDirectoryAtPath(tree(), {}, again); });
        scan.join();
        // Ends the loop even if no process was ever caught with the file open; the join would
        // otherwise wait forever.
        killedOnce = true;
        killer.join();
    }
    EXPECT_EQ(again->outcome(), Outcome::Completed);
    EXPECT_EQ(again->filesNotScanned(), 0u);
    // The eight archives and the large file, which is counted once although it was started twice.
    EXPECT_EQ(again->filesScanned(), 9u);
}

// Stops the scan while a worker process is certainly busy with a large file, and expects that
// process to be gone soon after. The scan that follows must find working processes again.
TEST_F(WorkerProcessScanTest, StopEndsTheFilesInTheWorkerProcessesAtOnce)
{
    std::vector<QByteArray> large;
    for (int i = 0; i < 3; ++i)
        large.push_back(writeLargeFileForAWorkerProcess("large" + QByteArray::number(i) + "-"));
    AvScanSessionPointer session = manager().beginScanSession();
    std::thread scan([&] { manager().startScanDirectoryAtPath(tree(), {}, session); });
    pid_t busy = 0;
    // The stop has to meet a file in progress, so the test waits until some scanning process holds
    // one of the large files open and remembers which process it is.
    ASSERT_TRUE(TestEnvironment::waitFor([&] {
        for (pid_t scanner : scanners()) {
            for (const QByteArray& path : large) {
                if (hx::test::hasOpen(scanner, path))
                    busy = scanner;
            }
        }
        return busy != 0;
    }));
    manager().setStopScanning(true);
    scan.join();
    // Ended, not left to finish its file; the stop is no loss of files.
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(busy)); }));
    EXPECT_EQ(session->outcome(), Outcome::Stopped);
    // The interrupted file is not counted as a loss; the outcome alone tells that the scan did not
    // cover everything.
    EXPECT_EQ(session->filesNotScanned(), 0u);

    // The next scan scans again.
    AvScanSessionPointer next = manager().beginScanSession();
    // Leaves only the small infected file for the next scan, which is then quick and has exactly
    // one detection to report.
    for (const QByteArray& path : large)
        ::unlink(path.constData());
    write("eicar.com", RealEngine::eicar());
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    manager().startScanDirectoryAtPath(tree(), {}, next);
    EXPECT_EQ(next->outcome(), Outcome::Completed);
    EXPECT_EQ(found.count(), 1u);
}

// Three activities run together: scans on one thread, protection being switched on another, and
// this thread's event loop, which delivers the file events. Unpacked members appear in a watched
// folder, and protection must leave them to the scan that made them.
TEST_F(WorkerProcessScanTest, ArchivesAreUnpackedWhileActiveProtectionIsSwitchedOffAndOn)
{
    // With three rounds this makes 180 detections, and a single archive that could not be unpacked
    // would show in the sum.
    constexpr int kArchives = 60;
    constexpr int kRounds = 3;
    writeArchives(kArchives);
    // As in the application, protection watches the engine folder too, where the scanning processes unpack; its
    // events are read by this thread's event loop while the scans run on another.
    FileEventSource::Options options;
    options.backend = FileEventSource::Backend::Inotify;
    options.latencyMs = 50;
    options.roots = { tree(), m_engine.folder() };
    manager().setActiveProtectionEventOptions(options);
    // Set up before protection starts, so that its first messages are caught as well.
    hx::test::LogCapture log;
    ASSERT_TRUE(manager().startActiveProtection());
    // Detections of the scans and of active protection are announced under different names, so
    // each kind can be counted alone: the first must come for every archive, the second not at
    // all.
    NotificationSpy found(NotificationNames::kAvFoundInfected);
    NotificationSpy announced(NotificationNames::kAvApFoundInfected);
    std::atomic<bool> scanning { true };
    std::vector<AvScanSessionPointer> scans;
    std::thread scanner([&] {
        for (int round = 0; round < kRounds; ++round) {
            // The earlier sessions stay in the list, yet the slot is free again because their
            // scans have ended. Only this thread touches the list until it has been joined.
            scans.push_back(manager().beginScanSession());
            manager().startScanDirectoryAtPath(tree(), {}, scans.back());
        }
        scanning = false;
    });
    // Protection is off briefly and on for about ten times as long, so that both switches fall at
    // changing points of the scans. The loop ends with protection on, hence the final stop further
    // down.
    std::thread toggler([&] {
        while (scanning) {
            manager().stopActiveProtection();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            manager().startActiveProtection();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return !scanning; }, 300000));
    scanner.join();
    toggler.join();
    // The condition is never met on purpose: the event loop runs for the whole time, so that late
    // file events are handled before anything is counted.
    TestEnvironment::waitFor([] { return false; }, 300);
    manager().stopActiveProtection();
    for (const AvScanSessionPointer& scan : scans) {
        EXPECT_EQ(scan->outcome(), Outcome::Completed);
        EXPECT_EQ(scan->filesNotScanned(), 0u);
    }
    // Every archive each time: none was left unpacked for want of its temporary folder, and protection neither
    // scanned nor took anything from under the scans.
    EXPECT_EQ(found.count(), std::size_t(kRounds * kArchives));
    // The log is checked as well as the notifications, so that a detection by protection shows
    // even if it was never announced.
    EXPECT_EQ(log.countOf(QStringLiteral("AP Threat detected")), 0);
    EXPECT_EQ(log.countOf(QStringLiteral("temporary directory for scan")), 0);
    EXPECT_EQ(announced.count(), 0u);
    // Nothing may have been moved to quarantine, neither an archive nor an unpacked member.
    EXPECT_TRUE(AppStorageManager::sharedManager().qurantinedThreats().isEmpty());
}
