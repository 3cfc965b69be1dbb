// The file actions under attack: another user swaps what a scan saw for something else before the action runs.
#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/AntivirusUtils.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/Scrambler.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/OtherUser.h"
#include "support/SecondUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <span>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace hx::test;

namespace {

bool writeFile(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == content.size();
    return ::close(fd) == 0 && ok;
}

QByteArray readFile(const QByteArray& path)
{
    QFile file(QFile::decodeName(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool exists(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

QVariantMap scanned(const QByteArray& path)
{
    QVariantMap record { { ThreatRecord::ACTION, QStringLiteral("Quarantine") },
        { ThreatRecord::ACTION_RESULT, QStringLiteral("None") } };
    ThreatRecord::setFilePath(record, path);
    ThreatRecord::captureFileIdentity(record);
    return record;
}

QStringList quarantineFolderEntries()
{
    return QDir(AppConfig::avQuarantineURL()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// A shared folder layout: the attacker's own folder with the detected file in "sub", and the victim's folder (this
// user's) holding a file of the same name.
class ThreatFileActionsAttackTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        if (!canActAsOtherUser())
            GTEST_SKIP() << "needs root: the attacker's folder and file must belong to a second user, and only root "
                            "can act as one";
        ASSERT_TRUE(m_dir.isValid());
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        freshLayout();
    }

    // A new layout in a folder of its own, for each round of a table.
    void freshLayout()
    {
        ++m_round;
        ASSERT_EQ(::mkdir(base().constData(), 0755), 0);
        ASSERT_EQ(::mkdir(attacker().constData(), 0755), 0);
        ASSERT_EQ(::chown(attacker().constData(), kOtherUid, kOtherGid), 0);
        ASSERT_EQ(::mkdir(victim().constData(), 0700), 0);
        ASSERT_TRUE(writeFile(victim() + "/evil.com", "the victim's own file"));
        ASSERT_TRUE(runAsOtherUser([this] {
            return ::mkdir(QByteArray(attacker() + "/sub").constData(), 0755) == 0
                && writeFile(attacker() + "/sub/evil.com", "malware");
        }));
    }

    QByteArray base() const { return QFile::encodeName(m_dir.path()) + "/round" + QByteArray::number(m_round); }
    QByteArray attacker() const { return base() + "/attacker"; }
    QByteArray victim() const { return base() + "/victim"; }
    QByteArray detected() const { return attacker() + "/sub/evil.com"; }

    // The attacker's moves between the scan and the action.
    bool swapFolderForLinkToVictim()
    {
        return runAsOtherUser([this] {
            return ::rename(QByteArray(attacker() + "/sub").constData(), QByteArray(attacker() + "/old").constData())
                == 0
                && ::symlink(victim().constData(), QByteArray(attacker() + "/sub").constData()) == 0;
        });
    }
    bool swapFolderForAnotherFolder()
    {
        return runAsOtherUser([this] {
            return ::rename(QByteArray(attacker() + "/sub").constData(), QByteArray(attacker() + "/old").constData())
                == 0
                && ::mkdir(QByteArray(attacker() + "/sub").constData(), 0755) == 0
                && writeFile(attacker() + "/sub/evil.com", "another file");
        });
    }
    bool replaceFile()
    {
        return runAsOtherUser([this] {
            return ::rename(detected().constData(), QByteArray(attacker() + "/sub/old").constData()) == 0
                && writeFile(detected(), "another file");
        });
    }
    bool rewriteFile()
    {
        return runAsOtherUser([this] { return writeFile(detected(), "rewritten in place"); });
    }

    QTemporaryDir m_dir;
    int m_round = 0;
};

struct Attack
{
    const char* attack;
    bool (ThreatFileActionsAttackTest::*run)();
};
// The ones that change the folder come first.
const Attack kAttacks[] = {
    { "folder swapped for a link to the victim's folder", &ThreatFileActionsAttackTest::swapFolderForLinkToVictim },
    { "folder swapped for another folder", &ThreatFileActionsAttackTest::swapFolderForAnotherFolder },
    { "file replaced", &ThreatFileActionsAttackTest::replaceFile },
    { "file rewritten in place", &ThreatFileActionsAttackTest::rewriteFile },
};

TEST_F(ThreatFileActionsAttackTest, QuarantineAndRemoveActOnlyOnTheScannedFile)
{
    for (const Attack& attack : kAttacks) {
        for (const bool removal : { false, true }) {
            SCOPED_TRACE(std::string(attack.attack) + (removal ? ", remove" : ", quarantine"));
            const QVariantMap record = scanned(detected());
            ASSERT_TRUE(record.contains(ThreatRecord::FILE_IDENTITY));
            ASSERT_TRUE((this->*attack.run)());

            const ThreatFileActions::Outcome done
                = removal ? ThreatFileActions::remove(record) : ThreatFileActions::quarantine(record);
            EXPECT_EQ(done.status, ThreatFileActions::Status::Refused) << done.reason.toStdString();
            EXPECT_FALSE(done.reason.isEmpty());
            EXPECT_EQ(done.record.value(ThreatRecord::ACTION_RESULT), QStringLiteral("Failed"));
            EXPECT_EQ(readFile(victim() + "/evil.com"), QByteArray("the victim's own file"));
            EXPECT_TRUE(exists(detected()));
            EXPECT_TRUE(quarantineFolderEntries().isEmpty());
            EXPECT_TRUE(AppStorageManager::sharedManager().qurantinedThreats().isEmpty());
            freshLayout();
        }
    }
}

TEST_F(ThreatFileActionsAttackTest, RestoreGoesOnlyIntoTheFolderTheFileCameFrom)
{
    const auto folderAttacks = std::span(kAttacks).first(2);
    for (const Attack& attack : folderAttacks) {
        SCOPED_TRACE(attack.attack);
        ASSERT_EQ(::unlink(QByteArray(victim() + "/evil.com").constData()), 0);
        const ThreatFileActions::Outcome quarantined = ThreatFileActions::quarantine(scanned(detected()));
        ASSERT_TRUE(quarantined.ok()) << quarantined.reason.toStdString();
        ASSERT_TRUE((this->*attack.run)());
        if (exists(detected())) {
            ASSERT_EQ(::unlink(detected().constData()), 0); // the other folder's file is out of the way
        }

        const ThreatFileActions::Outcome restored = ThreatFileActions::restore(quarantined.record);
        EXPECT_EQ(restored.status, ThreatFileActions::Status::Refused) << restored.reason.toStdString();
        EXPECT_FALSE(exists(victim() + "/evil.com"));
        EXPECT_FALSE(exists(detected()));
        // The copy and its record stay for another try.
        const QByteArray copy
            = QFile::encodeName(quarantined.record.value(ThreatRecord::QURANTINED_FILE_PATH).toString());
        EXPECT_EQ(Scrambler::dataXOR(readFile(copy)), QByteArray("malware"));
        EXPECT_EQ(AppStorageManager::sharedManager().qurantinedThreats().size(), 1);

        AppStorageManager::sharedManager().removeQurantinedThreats();
        ::unlink(copy.constData());
        freshLayout();
    }
}

// A user's instance acts only on that user's files: another user's file in a folder both may change (mode 0777, no
// sticky bit) is neither moved nor deleted, and says why. Root acts for every user.
TEST(ThreatFileActionsTest, AnotherUsersFileIsNeverMovedOrDeleted)
{
    if (!canActAsOtherUser())
        GTEST_SKIP() << "needs root: the file must belong to a second user, and only root can give a file to one";
    SecondUser owner;
    ASSERT_TRUE(owner.isValid()) << owner.error().toStdString();
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QByteArray shared = QFile::encodeName(dir.path()) + "/shared";
    ASSERT_EQ(::mkdir(shared.constData(), 0777), 0);
    ASSERT_EQ(::chmod(shared.constData(), 0777), 0);
    const QByteArray file = shared + "/eicar.com";
    ASSERT_TRUE(writeFile(file, "payload"));
    ASSERT_TRUE(owner.give(file));
    const QVariantMap record = scanned(file);

    for (const bool removal : { false, true }) {
        SCOPED_TRACE(removal ? "remove" : "quarantine");
        // The program's user, not root and not the file's owner.
        EXPECT_TRUE(runAsOtherUser([&record, removal] {
            const ThreatFileActions::Outcome done
                = removal ? ThreatFileActions::remove(record) : ThreatFileActions::quarantine(record);
            return done.status == ThreatFileActions::Status::Refused
                && done.cause == ThreatFileActions::Cause::OtherOwner
                && done.record.value(ThreatRecord::ACTION_RESULT) == QStringLiteral("Failed")
                && ThreatFileActions::failedRecord(done).value(ThreatRecord::FAILURE_CAUSE)
                == QStringLiteral("OtherOwner");
        }));
        EXPECT_EQ(readFile(file), QByteArray("payload"));
        struct stat info
        {
        };
        ASSERT_EQ(::lstat(file.constData(), &info), 0);
        EXPECT_EQ(info.st_uid, owner.uid());
        EXPECT_TRUE(quarantineFolderEntries().isEmpty());
    }
    EXPECT_TRUE(ThreatFileActions::remove(record).ok());
    EXPECT_FALSE(exists(file));
}

// Another user who swaps one of this user's files in and out at the detected name, over and over while the action
// runs, never gets their file moved into this user's quarantine: the owner looked at is the scanned file's.
TEST(ThreatFileActionsTest, AnotherUsersFileSwappedWithOneOfOursIsNeverMoved)
{
    if (!canActAsOtherUser())
        GTEST_SKIP() << "needs root: a second user must swap the files, and only root can act as one";
    SecondUser attacker;
    ASSERT_TRUE(attacker.isValid()) << attacker.error().toStdString();
    // The program's user keeps its settings and quarantine in the test home.
    ASSERT_TRUE(giveToOtherUser(QFileInfo(QDir::homePath()).path()));
    QTemporaryDir dir;
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    const QByteArray shared = QFile::encodeName(dir.path()) + "/shared";
    ASSERT_EQ(::mkdir(shared.constData(), 0777), 0);
    ASSERT_EQ(::chmod(shared.constData(), 0777), 0);
    const QByteArray theirs = shared + "/eicar.com";
    const QByteArray ours = shared + "/notes.txt";
    ASSERT_TRUE(writeFile(theirs, "malware") && writeFile(ours, "the program user's own file"));
    ASSERT_TRUE(attacker.give(theirs));
    ASSERT_EQ(::lchown(ours.constData(), kOtherUid, kOtherGid), 0);
    const QVariantMap record = scanned(theirs);

    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        const gid_t gid = attacker.gid();
        if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, gid) != 0
            || ::setresuid(attacker.uid(), attacker.uid(), attacker.uid()) != 0)
            ::_exit(1);
        while (::renameat2(AT_FDCWD, theirs.constData(), AT_FDCWD, ours.constData(), RENAME_EXCHANGE) == 0) { }
        ::_exit(0);
    }
    // Until the action has looked at this user's file at the name often enough (each time, the move that follows
    // opens the name again, as often the other user's file as not), however busy the machine.
    const bool neverMoved = runAsOtherUser([&record] {
        int sawOurs = 0;
        for (int attempt = 0; attempt < 1'000'000 && sawOurs < 40; ++attempt) {
            const ThreatFileActions::Outcome done = ThreatFileActions::quarantine(record);
            if (done.ok())
                return false;
            if (done.cause != ThreatFileActions::Cause::OtherOwner)
                ++sawOurs;
        }
        return sawOurs == 40;
    });
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);

    EXPECT_TRUE(neverMoved);
    QList<QByteArray> left { readFile(theirs), readFile(ours) };
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (QList<QByteArray> { "malware", "the program user's own file" }));
    EXPECT_TRUE(quarantineFolderEntries().isEmpty());
}

// An original that cannot be removed (an immutable file) leaves no copy and no record behind.
TEST(ThreatFileActionsTest, UnremovableOriginalLeavesNoCopy)
{
    QTemporaryDir dir;
    const QByteArray source = QFile::encodeName(dir.path()) + "/locked.com";
    ASSERT_TRUE(writeFile(source, "payload"));
    const QVariantMap record = scanned(source);
    const int fd = ::open(source.constData(), O_RDONLY);
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0
        || (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags)) != 0) {
        ::close(fd);
        GTEST_SKIP() << "this file system or user cannot make a file immutable";
    }
    const ThreatFileActions::Outcome done = ThreatFileActions::quarantine(record);
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_EQ(done.status, ThreatFileActions::Status::RemoveFailed);
    EXPECT_FALSE(done.reason.isEmpty());
    EXPECT_EQ(done.record.value(ThreatRecord::ACTION_RESULT), QStringLiteral("Failed"));
    EXPECT_EQ(readFile(source), QByteArray("payload"));
    EXPECT_TRUE(quarantineFolderEntries().isEmpty());
    EXPECT_TRUE(AppStorageManager::sharedManager().qurantinedThreats().isEmpty());
}

// Copies that a crash left without a record are listed at start-up and kept; unfinished ones are removed.
TEST(ThreatFileActionsTest, OrphanedCopiesAreListedAndKept)
{
    const QByteArray folder = QFile::encodeName(AppConfig::avQuarantineURL());
    ASSERT_TRUE(QDir().mkpath(AppConfig::avQuarantineURL()));
    QTemporaryDir dir;
    const QByteArray source = QFile::encodeName(dir.path()) + "/listed.com";
    ASSERT_TRUE(writeFile(source, "listed"));
    ASSERT_TRUE(ThreatFileActions::quarantine(scanned(source)).ok());
    ASSERT_TRUE(writeFile(folder + "/orphan.com", Scrambler::dataXOR("orphan")));
    ASSERT_TRUE(writeFile(folder + "/.hx-scramble-abc123", "half a cop"));

    EXPECT_EQ(ThreatFileActions::listOrphanedCopies(), QStringList { AppConfig::avQuarantineURL() + "/orphan.com" });
    EXPECT_TRUE(exists(QByteArray(folder + "/orphan.com")));
    EXPECT_FALSE(exists(folder + "/.hx-scramble-abc123"));
    const std::optional<QVariantMap> orphan
        = AppStorageManager::sharedManager().qurantinedThreatByName(QStringLiteral("orphan.com"));
    ASSERT_TRUE(orphan.has_value());
    EXPECT_EQ(AppStorageManager::sharedManager().qurantinedThreats().size(), 2);
    EXPECT_TRUE(ThreatFileActions::listOrphanedCopies().isEmpty()); // listed once

    // Its original place is unknown: it can be deleted, not restored.
    EXPECT_EQ(ThreatFileActions::restore(*orphan).status, ThreatFileActions::Status::Refused);
    EXPECT_TRUE(ThreatFileActions::deleteCopy(*orphan).ok());
    EXPECT_FALSE(exists(QByteArray(folder + "/orphan.com")));
    EXPECT_EQ(AppStorageManager::sharedManager().qurantinedThreats().size(), 1);
}

// The start-up check acts only on the pending moves it can read, and says only what it did: a text where the list
// belongs holds no move (not one per character), and an interrupted restore whose copy is a link (its record is
// kept) or "." (dropped) is never logged as completed.
TEST(ThreatFileActionsTest, TheStartupCheckSaysOnlyWhatItDidWithPendingMoves)
{
    AppStorageManager& storage = AppStorageManager::sharedManager();
    UserDefaults::standard().setValue(DefaultsKeys::QuarantinePendingMoves, QStringLiteral("junk"));
    EXPECT_TRUE(storage.quarantinePendingMoves().isEmpty());
    const QVariantMap junk { { QStringLiteral("MOVE"), QStringLiteral("Shuffle") },
        { QStringLiteral("RECORD"), QVariantMap { { ThreatRecord::QURANTINED_FILE_PATH, QStringLiteral("/q/x") } } } };
    ASSERT_TRUE(storage.addQuarantinePendingMove(junk));
    EXPECT_EQ(storage.quarantinePendingMoves(), QVariantList { junk });

    const QString folder = AppConfig::avQuarantineURL();
    ASSERT_TRUE(QDir().mkpath(folder));
    QTemporaryDir dir;
    ASSERT_TRUE(writeFile(QFile::encodeName(dir.path()) + "/elsewhere.com", "elsewhere"));
    ASSERT_EQ(::symlink(QFile::encodeName(dir.path() + QStringLiteral("/elsewhere.com")).constData(),
                  QFile::encodeName(folder + QStringLiteral("/linked.com")).constData()),
        0);
    for (const QString& copy : QStringList { folder + QStringLiteral("/."), folder + QStringLiteral("/linked.com") }) {
        QVariantMap record { { ThreatRecord::QURANTINED_FILE_PATH, copy },
            { ThreatRecord::ACTION_RESULT, QStringLiteral("Done") } };
        ThreatRecord::setFilePath(record, QFile::encodeName(dir.path()) + "/restored.com");
        QVariantMap restoreTo;
        ThreatRecord::setFilePath(restoreTo, QFile::encodeName(dir.path()) + "/restored.com");
        ASSERT_TRUE(storage.addQuarantinePendingMove({ { QStringLiteral("MOVE"), QStringLiteral("Restore") },
            { QStringLiteral("RECORD"), record }, { QStringLiteral("RESTORE_TO"), restoreTo } }));
    }

    LogCapture log;
    ThreatFileActions::checkQuarantineAtStartup();
    EXPECT_EQ(log.countOf(QStringLiteral("a pending move that cannot be read was dropped")), 1)
        << log.texts().join(u'\n').toStdString();
    EXPECT_EQ(log.countOf(QStringLiteral("names no copy of the quarantine folder")), 1);
    EXPECT_EQ(log.countOf(QStringLiteral("was not checked")), 1) << log.texts().join(u'\n').toStdString();
    EXPECT_EQ(log.countOf(QStringLiteral("was completed")), 0);
    EXPECT_TRUE(storage.quarantinePendingMoves().isEmpty());
    const QVariantList listed = storage.qurantinedThreats();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().toMap().value(ThreatRecord::QURANTINED_FILE_PATH).toString(),
        folder + QStringLiteral("/linked.com"));
    EXPECT_TRUE(exists(QFile::encodeName(dir.path()) + "/elsewhere.com"));
}

} // namespace
