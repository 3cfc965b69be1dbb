// The updater killed at any instant: the installed set always loads, and the next run completes.
#include "DefinitionsSandbox.h"

#include "scanapi/updater/DefinitionsIndex.h"
#include "scanapi/updater/DefinitionsUpdater.h"
#include "support/PlantedFile.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <csignal>

using hx::test::DefinitionsSandbox;
using hx::test::TestEnvironment;

namespace {

QByteArray readFile(const QString& path)
{
    return DefinitionsSandbox::readFile(path);
}

// SIGKILL to the updater while it runs; never to pid 0 (this whole process group) once it has ended.
void killUpdater(QProcess& updater)
{
    const qint64 pid = updater.processId();
    if (pid > 0 && updater.state() != QProcess::NotRunning)
        ::kill(pid_t(pid), SIGKILL);
    DefinitionsSandbox::finish(updater);
}

// The process state letter from /proc ("T" when stopped).
char processState(qint64 pid)
{
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype close = stat.lastIndexOf(')');
    return close > 0 && close + 2 < stat.size() ? stat[close + 2] : '?';
}

class UpdaterKillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(sandbox.setUp(&error)) << error.toStdString();
    }

    // Publishes a set of `files` database files whose content depends on the version, so that every version
    // changes every file; one file comes and goes with the version's parity.
    void publishSet(qint64 version, int files)
    {
        for (int i = 0; i < files; ++i) {
            QByteArray lines;
            for (int line = 0; line < 400; ++line)
                lines += DefinitionsSandbox::hashSignature(QStringLiteral("V%1F%2L%3").arg(version).arg(i).arg(line));
            sandbox.writeSource(QStringLiteral("set-%1.hdb").arg(i), lines);
        }
        if (version % 2)
            sandbox.writeSource(
                QStringLiteral("odd.ndb"), "Worm.WM/Harlix.Test.Odd:0:*:" + QByteArray("odd").toHex() + '\n');
        else
            sandbox.removeSource(QStringLiteral("odd.ndb"));
        QString error;
        ASSERT_TRUE(sandbox.publish(version, &error)) << error.toStdString();
    }

    // The installed set loads as the engine loads it, and holds no database file its index does not list once a
    // run has completed.
    void expectLoadable(const char* when)
    {
        SCOPED_TRACE(when);
        QString error;
        EXPECT_TRUE(sandbox.installedSetLoads(&error)) << error.toStdString();
    }
    void expectNoStaleFiles()
    {
        const auto index = DefinitionsIndex::readInstalled(readFile(sandbox.enginePath(QStringLiteral("idx"))));
        ASSERT_TRUE(index);
        QStringList listed;
        for (const DefinitionsFile& file : index->files)
            listed.append(file.name);
        QStringList present;
        for (const QString& name : QDir(sandbox.engineFolder()).entryList(QDir::Files | QDir::Hidden)) {
            if (DefinitionsIndex::isValidFileName(name))
                present.append(name);
        }
        listed.sort();
        EXPECT_EQ(present, listed);
        EXPECT_FALSE(QFile::exists(sandbox.enginePath(DefinitionsUpdater::stagingFolderName())));
    }

    void runToCompletion(qint64 expectedVersion)
    {
        const auto run = sandbox.runUpdater({ sandbox.httpUrl() });
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(sandbox.installedVersion(), expectedVersion);
        expectLoadable("after a complete run");
        expectNoStaleFiles();
    }

    DefinitionsSandbox sandbox;
};

// Stopped at each step by the program itself, then killed there.
TEST_F(UpdaterKillTest, KilledAtEveryInstallStep)
{
    publishSet(1, 3);
    runToCompletion(1);
    const QStringList steps { QStringLiteral("staged"), QStringLiteral("installing:1"), QStringLiteral("installing:3"),
        QStringLiteral("switched"), QStringLiteral("cleaned") };
    qint64 version = 1;
    for (const QString& step : steps) {
        SCOPED_TRACE(step.toStdString());
        publishSet(++version, 3);
        auto updater = sandbox.startUpdater({ sandbox.httpUrl() }, step);
        ASSERT_TRUE(TestEnvironment::waitFor([&] { return processState(updater->processId()) == 'T'; }, 20000))
            << updater->readAllStandardError().toStdString();
        killUpdater(*updater);
        const qint64 expected
            = step == QLatin1String("switched") || step == QLatin1String("cleaned") ? version : version - 1;
        EXPECT_EQ(sandbox.installedVersion(), expected);
        expectLoadable("right after the kill");
        // The next run finishes the job, or finds itself up to date and still clears what was left behind.
        runToCompletion(version);
    }
}

// Only a run that is alive keeps the next one out, stopped or not; once it is killed the next run goes ahead at once.
// What a run that is gone left in the lock file never holds up the next: nothing at all (killed between creating the
// file and writing it, or the power lost before the write reached the disk), bytes that are no record, or a record
// naming a live process of the updater's name (its id used again); nor does a pipe in its place make the next wait.
TEST_F(UpdaterKillTest, OnlyALiveRunKeepsTheNextOneOut)
{
    publishSet(1, 3);
    auto holder = sandbox.startUpdater({ sandbox.httpUrl() }, QStringLiteral("staged"));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return processState(holder->processId()) == 'T'; }, 20000))
        << holder->readAllStandardError().toStdString();
    const auto refused = sandbox.runUpdater({ sandbox.httpUrl() });
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains("another definitions update is running")) << refused.err.toStdString();
    killUpdater(*holder);
    runToCompletion(1);

    const QString lockPath = sandbox.enginePath(QStringLiteral(".avupdate.lock"));
    const QByteArray liveProcess = QByteArray::number(QCoreApplication::applicationPid()) + '\n'
        + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
        + QSysInfo::machineHostName().toUtf8() + '\n';
    const struct
    {
        const char* name;
        QByteArray content;
    } leftovers[]
        = { { "empty", {} }, { "no record", QByteArray("\0\xff\n\n", 4) }, { "a live process", liveProcess } };
    qint64 version = 1;
    for (const auto& leftover : leftovers) {
        SCOPED_TRACE(leftover.name);
        publishSet(++version, 3);
        QFile file(lockPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(leftover.content);
        file.close();
        runToCompletion(version);
    }
    SCOPED_TRACE("a pipe");
    publishSet(++version, 3);
    ASSERT_TRUE(hx::test::plant(lockPath, hx::test::Planted::Fifo));
    EXPECT_TRUE(hx::test::returnsWithoutAWriter(lockPath, [&] { runToCompletion(version); }));
}

// Killed at random moments while a large set is replaced, again and again.
TEST_F(UpdaterKillTest, RandomKillsDuringUpdatesOfALargeSet)
{
    publishSet(1, 40);
    runToCompletion(1);
    QRandomGenerator random(20261217);
    int killedBeforeTheSwitch = 0;
    int killedAfterTheSwitch = 0;
    for (qint64 version = 2; version <= 16; ++version) {
        SCOPED_TRACE(version);
        publishSet(version, 40);
        auto updater = sandbox.startUpdater({ sandbox.httpUrl() });
        TestEnvironment::waitFor([] { return false; }, int(random.bounded(20, 300)));
        killUpdater(*updater);
        const qint64 installed = sandbox.installedVersion();
        EXPECT_TRUE(installed == version || installed == version - 1) << installed;
        (installed == version ? killedAfterTheSwitch : killedBeforeTheSwitch) += 1;
        expectLoadable("right after the kill");
        runToCompletion(version);
    }
    std::printf("random kills: %d before the switch, %d after it\n", killedBeforeTheSwitch, killedAfterTheSwitch);
}

} // namespace
