// Threats found and not resolved: kept in the settings store across scans and restarts while their files stand as they
// were found, and dropped as soon as a file is gone, changed or allowed.
#include "engine/quarantine/UnresolvedThreats.h"

#include "engine/allowed/AvAllowedItem.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppStorageManager.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/NotificationNames.h"
#include "platform/UserDefaults.h"
#include "support/NotificationSpy.h"
#include "support/OtherUser.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

using hx::test::canActAsOtherUser;
using hx::test::giveToOtherUser;
using hx::test::NotificationSpy;
using hx::test::runAsOtherUser;
using hx::test::TestEnvironment;
using hx::test::writeFile;

namespace {

QVariantMap found(const QString& path, const QString& result = QStringLiteral("None"))
{
    QVariantMap record { { ThreatRecord::THREAT_NAME, QStringLiteral("Eicar-Test-Signature") },
        { ThreatRecord::ACTION_RESULT, result } };
    ThreatRecord::setFilePath(record, QFile::encodeName(path));
    ThreatRecord::captureFileIdentity(record);
    return record;
}

QStringList paths(const QVariantList& entries)
{
    QStringList list;
    for (const QVariant& entry : entries)
        list.append(entry.toMap().value(ThreatRecord::FILE_PATH).toString());
    list.sort();
    return list;
}

// What a restart reads: the settings file as stored.
void restart()
{
    UserDefaults::resetStandard();
}

TEST(UnresolvedThreatsTest, HoldWhileTheFilesStandAcrossScansAndRestarts)
{
    NotificationSpy changed(NotificationNames::kAvUnresolvedThreatsChanged);
    const QString home = TestEnvironment::home();
    const QString kept = home + QStringLiteral("/Documents/kept.com");
    const QString cleaned = home + QStringLiteral("/Downloads/cleaned.com");
    ASSERT_TRUE(writeFile(kept, "X5O!P") && writeFile(cleaned, "X5O!P"));

    // A deep scan left two threats; Clean Now then resolved one.
    EXPECT_EQ(UnresolvedThreats::note({ found(kept), found(cleaned) }), 2);
    EXPECT_EQ(UnresolvedThreats::note({ found(cleaned, QStringLiteral("Done")) }), 0);
    EXPECT_GE(changed.count(), 2u);
    // A later clean scan of another folder notes nothing and changes nothing.
    EXPECT_EQ(UnresolvedThreats::note({}), 0);
    restart();
    EXPECT_EQ(paths(UnresolvedThreats::stillPresent()), QStringList { kept });

    // Found again (a second scan): one entry for the path.
    EXPECT_EQ(UnresolvedThreats::note({ found(kept) }), 1);
    EXPECT_EQ(AppStorageManager::sharedManager().antivirusUnresolvedThreats().size(), 1);
    // Resolved by the threat window's Ignore or Remove.
    UnresolvedThreats::resolve(found(kept));
    EXPECT_TRUE(UnresolvedThreats::stillPresent().isEmpty());
}

TEST(UnresolvedThreatsTest, ClearThemselvesWhenAFileIsGoneChangedOrAllowed)
{
    const QString home = TestEnvironment::home();
    const QString gone = home + QStringLiteral("/a/gone.com");
    const QString rewritten = home + QStringLiteral("/a/rewritten.com");
    const QString touched = home + QStringLiteral("/a/touched.com");
    const QString replaced = home + QStringLiteral("/a/replaced.com");
    const QString allowed = home + QStringLiteral("/allowed/allowed.com");
    const QString stays = home + QStringLiteral("/a/stays.com");
    QList<QVariantMap> records;
    for (const QString& path : { gone, rewritten, touched, replaced, allowed, stays }) {
        ASSERT_TRUE(writeFile(path, "X5O!P"));
        records.append(found(path));
    }
    ASSERT_EQ(UnresolvedThreats::note(records), 6);

    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(writeFile(rewritten, "a longer text now"));
    const utimbuf past { 1'000'000'000, 1'000'000'000 };
    ASSERT_EQ(::utime(QFile::encodeName(touched).constData(), &past), 0);
    ASSERT_TRUE(QFile::remove(replaced) && writeFile(replaced, "X5O!P"));
    AvAllowedItem(home + QStringLiteral("/allowed"), AvAllowedItem::AvAllowedTypeEntireFolder).saveModel();
    AvAllowedItem::getModelsCachedRefresh(true);

    NotificationSpy changed(NotificationNames::kAvUnresolvedThreatsChanged);
    EXPECT_EQ(paths(UnresolvedThreats::stillPresent()), QStringList { stays });
    EXPECT_EQ(changed.count(), 1u);
    restart();
    EXPECT_EQ(paths(AppStorageManager::sharedManager().antivirusUnresolvedThreats()), QStringList { stays });

    // A file already changed when its threat is noted is not kept.
    ASSERT_TRUE(writeFile(stays, "changed before it was noted"));
    EXPECT_EQ(UnresolvedThreats::note({ found(gone) }), 0);
}

// Another user who keeps making detected files in a watched shared folder adds an entry for each: the store stays
// bounded, dropping first the entries whose files are gone and then the oldest, never the newest.
TEST(UnresolvedThreatsTest, StayBoundedWhenThreatsKeepComing)
{
    const QString folder = TestEnvironment::home() + QStringLiteral("/shared");
    constexpr int kMost = 1000;
    QList<QVariantMap> records;
    for (int i = 0; i < kMost + 10; ++i) {
        const QString path = folder + QStringLiteral("/eicar-%1.com").arg(i);
        ASSERT_TRUE(writeFile(path, "X5O!P"));
        records.append(found(path));
    }
    // The first ones noted one by one, as active protection does, then the rest at once, as a scan does.
    for (int i = 0; i < 3; ++i)
        UnresolvedThreats::note({ records.at(i) });
    UnresolvedThreats::note(records.mid(3, kMost - 3));
    ASSERT_EQ(AppStorageManager::sharedManager().antivirusUnresolvedThreats().size(), kMost);

    // Room is made from files that are gone before anything still there is dropped.
    for (int i = 10; i < 15; ++i)
        ASSERT_TRUE(QFile::remove(records.at(i).value(ThreatRecord::FILE_PATH).toString()));
    UnresolvedThreats::note(records.mid(kMost, 5));
    QStringList expected;
    for (int i = 0; i < kMost + 5; ++i) {
        if (i < 10 || i >= 15)
            expected.append(records.at(i).value(ThreatRecord::FILE_PATH).toString());
    }
    expected.sort();
    EXPECT_EQ(paths(AppStorageManager::sharedManager().antivirusUnresolvedThreats()), expected);

    // Then the oldest go.
    UnresolvedThreats::note(records.mid(kMost + 5, 5));
    const QStringList stored = paths(AppStorageManager::sharedManager().antivirusUnresolvedThreats());
    EXPECT_EQ(stored.size(), kMost);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(stored.contains(records.at(i).value(ThreatRecord::FILE_PATH).toString())) << i;
    for (int i = kMost + 5; i < kMost + 10; ++i)
        EXPECT_TRUE(stored.contains(records.at(i).value(ThreatRecord::FILE_PATH).toString())) << i;
}

// Another user who makes more detected files than the store keeps never pushes out the user's own threat: theirs go
// first, and once they delete theirs the user's own still holds. The program runs as a user of its own (not root, which
// acts for every user), and the other files are root's.
TEST(UnresolvedThreatsTest, OtherUsersEntriesNeverPushOutTheUsersOwn)
{
    if (!canActAsOtherUser())
        GTEST_SKIP() << "needs root: the program runs as one unprivileged user and the flood's files belong to another";
    const QString home = TestEnvironment::home();
    ASSERT_TRUE(giveToOtherUser(QFileInfo(home).path()));
    const QString own = home + QStringLiteral("/ro/locked-eicar.com");
    ASSERT_TRUE(writeFile(own, "X5O!P"));
    ASSERT_TRUE(giveToOtherUser(home + QStringLiteral("/ro")));
    QTemporaryDir flood;
    ::chmod(QFile::encodeName(flood.path()).constData(), 0755);
    constexpr int kMost = 1000;
    QList<QVariantMap> theirs;
    for (int i = 0; i < kMost + 10; ++i) {
        const QString path = flood.filePath(QStringLiteral("eicar-%1.com").arg(i));
        ASSERT_TRUE(writeFile(path, "X5O!P"));
        theirs.append(found(path, QStringLiteral("Failed")));
    }
    QVariantMap mine = found(own, QStringLiteral("Failed"));
    mine.insert(ThreatRecord::FAILURE_CAUSE, QStringLiteral("NoPermission"));
    for (QVariantMap& record : theirs)
        record.insert(ThreatRecord::FAILURE_CAUSE, QStringLiteral("OtherOwner"));

    // The user's threat first, then theirs one by one as active protection finds them, the last few at once.
    ASSERT_TRUE(runAsOtherUser([&] {
        if (UnresolvedThreats::note({ mine }) != 1)
            return false;
        for (const QVariantMap& record : theirs.first(kMost))
            UnresolvedThreats::note({ record });
        return UnresolvedThreats::note(theirs.mid(kMost)) == 10;
    }));
    restart();
    const QVariantList stored = AppStorageManager::sharedManager().antivirusUnresolvedThreats();
    EXPECT_EQ(stored.size(), kMost);
    const QStringList kept = paths(stored);
    EXPECT_TRUE(kept.contains(own));
    for (int i = 0; i < 11; ++i)
        EXPECT_FALSE(kept.contains(theirs.at(i).value(ThreatRecord::FILE_PATH).toString())) << i;
    const QVariantMap ownEntry = stored.first().toMap();
    EXPECT_EQ(ThreatRecord::filePathBytes(ownEntry), QFile::encodeName(own));
    EXPECT_EQ(ownEntry.value(ThreatRecord::FAILURE_CAUSE), QStringLiteral("NoPermission"));
    EXPECT_EQ(ownEntry.value(ThreatRecord::FILE_OWNER).toUInt(), hx::test::kOtherUid);

    // They delete theirs: the user's own threat still holds.
    for (const QVariantMap& record : theirs)
        QFile::remove(record.value(ThreatRecord::FILE_PATH).toString());
    EXPECT_EQ(paths(UnresolvedThreats::stillPresent()), QStringList { own });
}

TEST(UnresolvedThreatsTest, BadStoredValuesAreReadAsNoThreat)
{
    const QString stays = TestEnvironment::home() + QStringLiteral("/stays.com");
    ASSERT_TRUE(writeFile(stays, "X5O!P"));
    UserDefaults::standard().setValue(DefaultsKeys::AntivirusUnresolvedThreats, QStringLiteral("not a list"));
    EXPECT_TRUE(UnresolvedThreats::stillPresent().isEmpty());
    EXPECT_EQ(UnresolvedThreats::note({ found(stays) }), 1);

    QVariantList stored = AppStorageManager::sharedManager().antivirusUnresolvedThreats();
    stored.append(QStringLiteral("not an entry"));
    stored.append(QVariantMap { { ThreatRecord::FILE_PATH, stays } }); // no identity
    stored.append(QVariantMap { { ThreatRecord::FILE_PATH, QStringLiteral("relative.com") },
        { ThreatRecord::FILE_IDENTITY, stored.first().toMap().value(ThreatRecord::FILE_IDENTITY) } });
    stored.append(QVariantMap { { ThreatRecord::FILE_PATH, stays }, { ThreatRecord::FILE_IDENTITY, 42 } });
    UserDefaults::standard().setValue(DefaultsKeys::AntivirusUnresolvedThreats, stored);
    restart();
    EXPECT_EQ(paths(UnresolvedThreats::stillPresent()), QStringList { stays });
    EXPECT_EQ(AppStorageManager::sharedManager().antivirusUnresolvedThreats().size(), 1);
}

} // namespace
