// The updater killed at any instant: the installed set always loads, and the next run completes.
#include "DefinitionsSandbox.h"

#include "scanapi/updater/DefinitionsIndex.h"
#include "scanapi/updater/DefinitionsUpdater.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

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
