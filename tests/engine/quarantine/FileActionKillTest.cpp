// Clean Now's quarantine and the quarantine screen's restore killed (SIGKILL) at every step and at random moments:
// after the next start every file is in exactly one place with all its bytes, and the quarantine list names exactly
// the copies that are there, each with the place its own file came from.
#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/Scrambler.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

using hx::test::TestEnvironment;

namespace {

QByteArray hashOf(const QByteArray& content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

AppStorageManager& storage()
{
    return AppStorageManager::sharedManager();
}

class FileActionKillTest : public ::testing::Test
{
protected:
    // Two files of the same name in two folders and one more, of the given size: their hashes and places are the
    // manifest that every check compares against.
    void makeFiles(qsizetype size)
    {
        QDir(work()).removeRecursively();
        QDir(AppConfig::avQuarantineURL()).removeRecursively();
        storage().removeQurantinedThreats();
        m_places.clear();
        m_files.clear();
        const QStringList names { QStringLiteral("a/eicar.com"), QStringLiteral("b/eicar.com"),
            QStringLiteral("a/script.sh") };
        for (int i = 0; i < names.size(); ++i) {
            QByteArray content(size + i, Qt::Uninitialized);
            for (qsizetype n = 0; n < content.size(); ++n)
                content[n] = char(n * (i + 3) + n / 997);
            const QString path = work() + u'/' + names[i];
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(content), content.size());
            m_places.insert({ hashOf(content), path });
            m_files.append(path);
        }
    }

    QString work() const { return TestEnvironment::home() + QStringLiteral("/work"); }

    // Runs the child; true when it was killed (by itself at the given call, or by the test after delayMs).
    bool runChild(const QStringList& arguments, int killAtCall, int delayMs = -1)
    {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HX_KILL_AT_CALL"), QString::number(killAtCall));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QStringLiteral(HX_FILE_ACTION_CHILD), arguments);
        EXPECT_TRUE(child.waitForStarted());
        if (delayMs >= 0) {
            QThread::msleep(delayMs);
            child.kill();
        }
        EXPECT_TRUE(child.waitForFinished(60000));
        if (child.exitStatus() == QProcess::NormalExit) {
            EXPECT_EQ(child.exitCode(), 0);
        }
        return child.exitStatus() == QProcess::CrashExit;
    }

    // What the next start of the application does, on what the dead process left on disk; counts the moves it found
    // half-done.
    void nextStart()
    {
        UserDefaults::resetStandard();
        m_halfDone += int(storage().quarantinePendingMoves().size());
        ThreatFileActions::checkQuarantineAtStartup();
    }

    QStringList listedCopies() const
    {
        QStringList copies;
        for (const QVariant& item : storage().qurantinedThreats())
            copies.append(item.toMap().value(ThreatRecord::QURANTINED_FILE_PATH).toString());
        return copies;
    }

    // Every file of the manifest once, whole, as itself or as a copy; every copy listed once, with its own origin;
    // nothing else.
    void expectIntact(const std::string& when)
    {
        SCOPED_TRACE(when);
        std::map<QByteArray, int> seen;
        QDirIterator files(work(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext())
            ++seen[hashOf(readFile(files.next()))];
        const QStringList listed = listedCopies();
        const QStringList copies
            = QDir(AppConfig::avQuarantineURL()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString& name : copies) {
            const QString path = AppConfig::avQuarantineURL() + u'/' + name;
            const QByteArray hash = hashOf(Scrambler::dataXOR(readFile(path)));
            ++seen[hash];
            EXPECT_EQ(listed.count(path), 1) << "copy " << name.toStdString();
            for (const QVariant& item : storage().qurantinedThreats()) {
                const QVariantMap record = item.toMap();
                if (record.value(ThreatRecord::QURANTINED_FILE_PATH).toString() == path) {
                    const auto place = m_places.find(hash);
                    ASSERT_NE(place, m_places.end()) << "copy " << name.toStdString() << " holds no file of ours";
                    EXPECT_EQ(record.value(ThreatRecord::FILE_PATH).toString(), place->second)
                        << "the record of " << name.toStdString() << " names another file's place";
                }
            }
        }
        EXPECT_EQ(listed.size(), copies.size()) << "records without a copy";
        for (const auto& [hash, place] : m_places)
            EXPECT_EQ(seen[hash], 1) << place.toStdString();
        EXPECT_EQ(seen.size(), m_places.size()) << "a file that is none of ours";
        EXPECT_TRUE(storage().quarantinePendingMoves().isEmpty());
    }

    // A file with the name a copy may have carried, quarantined after the start: it must never be restored in place of
    // the copy a record names.
    void quarantineDecoy(const QString& name)
    {
        const QString path = work() + QStringLiteral("/decoy/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QByteArray content = "decoy " + name.toUtf8();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        file.close();
        m_places.insert({ hashOf(content), path });
        QVariantMap record { { ThreatRecord::ACTION, QStringLiteral("Quarantine") },
            { ThreatRecord::ACTION_RESULT, QStringLiteral("None") } };
        ThreatRecord::setFilePath(record, QFile::encodeName(path));
        ThreatRecord::captureFileIdentity(record);
        ASSERT_TRUE(ThreatFileActions::quarantine(record).ok());
    }

    void quarantineAll()
    {
        ASSERT_FALSE(runChild(QStringList { QStringLiteral("quarantine") } + m_files, 0));
        UserDefaults::resetStandard();
        ASSERT_EQ(listedCopies().size(), m_files.size());
    }

    // Runs the action on fresh files, killed before its 1st, 2nd, ... call that changes the disk until it runs to its
    // end, each time followed by the next start and the checks; answers how often it was killed.
    int killAtEveryStep(
        const QString& action, const std::function<QStringList()>& prepare, const std::function<void()>& afterwards)
    {
        int kills = 0;
        for (int call = 1; call < 200; ++call) {
            SCOPED_TRACE("killed before call " + std::to_string(call));
            makeFiles(64 * 1024);
            const bool killed = runChild(QStringList { action } + prepare(), call);
            nextStart();
            expectIntact("after the next start");
            afterwards();
            if (!killed)
                break;
            ++kills;
        }
        return kills;
    }

    std::map<QByteArray, QString> m_places; // hash -> where the file belongs
    QStringList m_files;
    int m_halfDone = 0;
};

TEST_F(FileActionKillTest, CleanNowKilledAtEveryStep)
{
    const int kills = killAtEveryStep(
        QStringLiteral("quarantine"), [this] { return m_files; }, [] {});
    EXPECT_GT(kills, 3 * 4) << "every quarantine has several steps";
    std::printf("Clean Now killed at %d steps; %d moves found half-done\n", kills, m_halfDone);
}

TEST_F(FileActionKillTest, RestoreKilledAtEveryStep)
{
    const int kills = killAtEveryStep(
        QStringLiteral("restore"),
        [this] {
            quarantineAll();
            return listedCopies();
        },
        [this] {
            // The names the copies had are given to new files now: no record may take one of them for its own.
            quarantineDecoy(QStringLiteral("eicar.com"));
            quarantineDecoy(QStringLiteral("script.sh"));
            expectIntact("after new quarantines");
        });
    EXPECT_GT(kills, 3 * 4) << "every restore has several steps";
    std::printf("Restore killed at %d steps; %d moves found half-done\n", kills, m_halfDone);
}

// Larger files, killed by the test at random moments, mostly while a copy is being written.
TEST_F(FileActionKillTest, KilledAtRandomMoments)
{
    QRandomGenerator random(20261217);
    for (int round = 0; round < 8; ++round) {
        const int delayMs = int(random.bounded(0, 120));
        SCOPED_TRACE("round " + std::to_string(round) + ", killed after " + std::to_string(delayMs) + " ms");
        makeFiles(6 << 20);
        runChild(QStringList { QStringLiteral("quarantine") } + m_files, 0, delayMs);
        nextStart();
        expectIntact("quarantine");
        if (listedCopies().isEmpty())
            continue;
        runChild(QStringList { QStringLiteral("restore") } + listedCopies(), 0, int(random.bounded(0, 120)));
        nextStart();
        expectIntact("restore");
    }
    std::printf("random kills: %d moves found half-done\n", m_halfDone);
}

} // namespace
