/*
 * Drives an encrypted file vault from key creation to restoring a file and checks both the
 * returned values and the bytes left on disk. The first two tests go through the shared default
 * instances and the installed secret store; the others work on the fixture's m_vault and collect
 * failures in m_error. A plain file goes in through addFileFromPath, which returns a metadata
 * record, and that record is what decryptFile needs to bring the file back. Steps inside a test
 * build on each other, so their order matters: a source removed on adding is what later lets a
 * restored file prove anything.
 */
#include "engine/vault/AvHistoryStorageVault.h"
#include "engine/vault/VaultFixture.h"
#include "engine/vault/VaultManager.h"
#include "engine/vault/VaultMetadataCodec.h"
#include "foundation/AppConfig.h"
#include "foundation/DataCrypto.h"
#include "foundation/NotificationNames.h"
#include "platform/SecretStore.h"
#include "support/LogCapture.h"
#include "support/NotificationSpy.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using hx::test::LogCapture;
using hx::test::readFile;
using hx::test::TestEnvironment;
using hx::test::writeFile;

namespace {

// Since 7 and 256 share no factor, i * 7 cut to a byte runs through all 256 values every 256 steps
// (i = 37 gives 259, stored as 3), so zeros, commas and newlines all occur. The readable tail is
// the marker that the round trip test searches for in the sealed file.
QByteArray binaryContent()
{
    QByteArray content;
    for (int i = 0; i < 5000; ++i)
        content.append(char(i * 7));
    return content + "secret plain text, with a comma";
}

// Gives the shared fixture the suite name that the TEST_F cases register under. GoogleTest builds
// a new fixture object for each of them.
class VaultTest : public hx::test::VaultFixture
{
};

} // namespace

// The key lives in the real Secret Service: a second run finds it and reads what the first stored.
TEST(VaultKeyTest, KeyIsKeptInTheSecretServiceAndOpensTheVaultAgain)
{
    // The bus is declared before the daemon that runs on it, so at the end of the test the daemon
    // is destroyed first.
    hx::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    hx::test::SecretServiceDaemon keyring(bus);
    ASSERT_TRUE(keyring.isRunning());
    // The libsecret store goes in once the daemon is up and before the vault is first asked for,
    // because that first request is the one that makes and stores the key.
    SecretStore::setInstance(std::make_unique<LibsecretStore>());

    LogCapture log;
    VaultManager* vault = VaultManager::defaultFilesVaultManager();
    ASSERT_TRUE(vault);
    EXPECT_EQ(vault->vaultDirPath(), AppConfig::appDataURL() + QStringLiteral("/FilesVault"));
    // Reads through a separate LibsecretStore, so the value comes from the service itself and not
    // from something the vault manager holds in memory.
    const std::optional<QString> stored
        = LibsecretStore().read(QStringLiteral("com.morvalis.antivirus"), QLatin1String(VaultManager::kKeyAccount));
    ASSERT_TRUE(stored);
    // The secret is kept as Base64 text, and the raw key is the 32 bytes behind it. Decoding it
    // here also supplies the key for the second opening further down.
    const QByteArray key = QByteArray::fromBase64(stored->toLatin1());
    EXPECT_EQ(key.size(), 32);

    // A new vault: its folders, the single "General" category and an empty items file.
    EXPECT_TRUE(QFileInfo(vault->vaultDirPath() + QStringLiteral("/metadata")).isDir());
    EXPECT_TRUE(readFile(vault->vaultDirPath() + QStringLiteral("/metadata/items")).isEmpty());
    const QList<VaultCategory> categories = vault->getCategories(nullptr).value();
    ASSERT_EQ(categories.size(), 1);
    EXPECT_EQ(categories.first().uid, QStringLiteral("4D273438-97A8-4E44-9DA6-D2BB408BB66E"));
    EXPECT_EQ(categories.first().name, QStringLiteral("General"));
    EXPECT_TRUE(log.contains(QStringLiteral("|VaultManager| Vault metadata items created at path:")));
    EXPECT_TRUE(vault->getFilesMetadata(nullptr).value().isEmpty());
    // An empty items file gives an empty list, not an error, but it does log one unreadable row.
    // The capture began before the vault was made, so the count of one covers creation too.
    EXPECT_EQ(log.countOf(QStringLiteral("|VaultManager| cannot read row: ")), 1);

    ASSERT_TRUE(writeFile(TestEnvironment::home() + QStringLiteral("/a.txt"), "kept"));
    // The last argument asks for the source to be removed, so the a.txt read at the end of this
    // test can come only from decryption.
    const auto item = vault->addFileFromPath(TestEnvironment::home() + QStringLiteral("/a.txt"),
        QLatin1String(VaultManager::kGeneralCategoryUid), QStringLiteral("Troyan"), nullptr, true, true);
    ASSERT_TRUE(item);

    // The next run: the same key from the keyring opens the same vault.
    HXError error;
    // Opens the same folder through create() instead of the shared instance, so the records must
    // be read from disk with the key taken from the keyring.
    const auto again = VaultManager::create(QStringLiteral("FilesVault"), AppConfig::appDataURL(), key, &error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->getFilesMetadata(nullptr).value(), QList<VaultFileMetadata> { *item });
    // An empty target folder means the place the file came from.
    EXPECT_TRUE(again->decryptFile(*item, QString(), &error)) << error.message.toStdString();
    EXPECT_EQ(readFile(TestEnvironment::home() + QStringLiteral("/a.txt")), QByteArray("kept"));
}

TEST(VaultKeyTest, NoVaultWithoutAKeyInTheSecretService)
{
    // A key that cannot be stored would be lost with the process and leave its files unreadable,
    // so the vault is refused and not even its folder is made.
    TestEnvironment::secrets().failWrites = true;
    LogCapture log;
    EXPECT_EQ(AvHistoryStorageVault::defaultStorage(), nullptr);
    EXPECT_TRUE(log.contains(QStringLiteral("|AvHistoryStorageVault| defaultStorage. ERROR: ")));
    EXPECT_FALSE(QFileInfo::exists(AppConfig::appDataURL() + QStringLiteral("/AvHistoryStorageVault")));
    // A 16-byte key is refused; the keys accepted in these tests have 32 bytes.
    EXPECT_EQ(
        VaultManager::create(QStringLiteral("X"), AppConfig::appDataURL(), QByteArray(16, 'k'), nullptr), nullptr);
    // The vault name becomes a folder below the given path, so ".." would put the vault in the
    // parent folder. The key has the right length here, which leaves the name as the reason for
    // the refusal.
    EXPECT_EQ(
        VaultManager::create(QStringLiteral(".."), AppConfig::appDataURL(), QByteArray(32, 'k'), nullptr), nullptr);

    // The earlier failure is not remembered: once writes work again the next call makes the vault,
    // and later calls return that same object.
    TestEnvironment::secrets().failWrites = false;
    AvHistoryStorageVault* storage = AvHistoryStorageVault::defaultStorage();
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->vaultName(), QStringLiteral("AvHistoryStorageVault"));
    EXPECT_EQ(AvHistoryStorageVault::defaultStorage(), storage);
}

TEST_F(VaultTest, FilesRoundTripEncryptedWithTheirRecords)
{
    const QByteArray content = binaryContent();
    // The comma is the field separator of the metadata files. It is placed in the file name, the
    // category name, the note and the detection text to show that none of them can split a row;
    // the note adds a line break for the same reason.
    const QString path = source(QStringLiteral("report, final.tar.gz"));
    ASSERT_TRUE(writeFile(path, content));
    const QString note = QStringLiteral("kept, for later\nsecond line");
    const VaultCategory work = m_vault->addCategoryWithName(QStringLiteral("Work, old"), note, &m_error).value();

    const std::optional<VaultFileMetadata> item
        = m_vault->addFileFromPath(path, work.uid, QStringLiteral("Troyan, TR/Agent"), &m_error, true, true);
    ASSERT_TRUE(item) << m_error.message.toStdString();
    EXPECT_TRUE(m_error.message.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path)) << "the source is removed";
    EXPECT_TRUE(VaultMetadataCodec::isUuid(item->uid));
    EXPECT_EQ(item->originalSize, quint64(content.size()));
    // The name is cut at the last dot only: "report, final.tar.gz" becomes "report, final.tar" and
    // "gz".
    EXPECT_EQ(item->name, QStringLiteral("report, final.tar"));
    EXPECT_EQ(item->extension, QStringLiteral("gz"));

    // Nothing readable is left on disk: neither the content nor the texts.
    const QByteArray sealed = readFile(m_vault->vaultDirPath() + u'/' + item->uid);
    EXPECT_FALSE(sealed.contains("secret plain text"));
    const QByteArray items = readFile(m_vault->vaultDirPath() + QStringLiteral("/metadata/items"));
    const QByteArray categories = readFile(m_vault->vaultDirPath() + QStringLiteral("/metadata/categories"));
    EXPECT_FALSE(items.contains("report") || items.contains("Troyan") || categories.contains("Work"));
    // Five commas make the six fields of one row. The path and the detection text hold a comma
    // each, so storing them in plain form would give seven.
    EXPECT_EQ(items.count(','), 5);
    EXPECT_FALSE(items.endsWith('\n'));

    const QList<VaultFileMetadata> stored = m_vault->getFilesMetadataWithCategoryUid(work.uid, &m_error);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first(), *item);
    // A new category goes behind the built-in one, which is why last() finds it.
    EXPECT_EQ(m_vault->getCategories(nullptr).value().last(), work);
    EXPECT_EQ(m_vault->getCategoriesAndCount(nullptr).value().last().count, 1);

    // Restored into another folder under its name and extension; the record and the encrypted copy go.
    const QString restoreFolder = TestEnvironment::home() + QStringLiteral("/Restored");
    ASSERT_TRUE(QDir().mkpath(restoreFolder));
    ASSERT_TRUE(m_vault->decryptFile(*item, restoreFolder, &m_error)) << m_error.message.toStdString();
    // The file name is put together again from the record's name and extension, and the bytes must
    // match the source in full, including zeros and line breaks.
    EXPECT_EQ(readFile(restoreFolder + QStringLiteral("/report, final.tar.gz")), content);
    EXPECT_TRUE(m_vault->getFilesMetadata(nullptr).value().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_vault->vaultDirPath() + u'/' + item->uid));

    // A name without an extension comes back under its bare name.
    ASSERT_TRUE(writeFile(source(QStringLiteral("README")), "r"));
    const auto bare
        = m_vault->addFileFromPath(source(QStringLiteral("README")), general(), QString(), &m_error, true, false);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(QFileInfo::exists(source(QStringLiteral("README")))) << "the source stays when asked";
    // The source was kept, so its old place is still taken, and a restore does not replace an
    // existing file. The copy therefore goes to the other folder.
    ASSERT_TRUE(m_vault->decryptFile(*bare, restoreFolder, &m_error));
    EXPECT_EQ(readFile(restoreFolder + QStringLiteral("/README")), QByteArray("r"));
}

TEST_F(VaultTest, TamperedDataAndForeignIdentifiersAreRefused)
{
    ASSERT_TRUE(writeFile(source(QStringLiteral("a.doc")), binaryContent()));
    const VaultFileMetadata item
        = m_vault->addFileFromPath(
                     source(QStringLiteral("a.doc")), general(), QStringLiteral("x"), &m_error, true, true)
              .value();
    const QString encrypted = m_vault->vaultDirPath() + u'/' + item.uid;
    QByteArray sealed = readFile(encrypted);
    // One flipped bit leaves the length of the file unchanged, so the change can be noticed only
    // by checking the sealed bytes themselves.
    sealed[100] = char(sealed.at(100) ^ 1);
    ASSERT_TRUE(writeFile(encrypted, sealed));

    // An altered byte: nothing is written, the record and the encrypted file stay.
    EXPECT_FALSE(m_vault->decryptFile(item, QString(), &m_error));
    EXPECT_EQ(m_error.domain, QStringLiteral("Vault"));
    EXPECT_EQ(m_error.code, 2);
    EXPECT_EQ(m_error.message, QStringLiteral("Cannot decrypt file"));
    // Adding removed the source, so a file found here would be output left behind by the failed
    // decryption.
    EXPECT_FALSE(QFileInfo::exists(source(QStringLiteral("a.doc"))));
    EXPECT_EQ(m_vault->getFilesMetadata(nullptr).value().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(encrypted));

    // A uid that is no UUID never names a file, whatever it holds.
    ASSERT_TRUE(writeFile(TestEnvironment::home() + QStringLiteral("/outside"), readFile(encrypted)));
    // The uid is used as a file name below the vault folder. The four values stand for a path that
    // climbs out, an absolute path, no name at all, and a valid UUID with a further path part,
    // which a check of the beginning alone would let through.
    for (const QString& uid : QStringList { QStringLiteral("../../outside"), QStringLiteral("/etc/passwd"), QString(),
             item.uid + QStringLiteral("/x") }) {
        SCOPED_TRACE(uid.toStdString());
        // Everything but the uid is copied from a genuine record, so the uid is the only reason
        // left to refuse it.
        VaultFileMetadata foreign = item;
        foreign.uid = uid;
        HXError error;
        EXPECT_FALSE(m_vault->decryptFile(foreign, TestEnvironment::home(), &error));
        EXPECT_EQ(error.message, QStringLiteral("Invalid file uid"));
        // The same rule holds when a record is added by hand and when a row is parsed, so a bad
        // uid can enter neither through the interface nor through the items file.
        EXPECT_FALSE(m_vault->addFileMetadata(foreign, &error));
        EXPECT_FALSE(
            VaultMetadataCodec::itemFromLine(uid + QStringLiteral(",a,1,2,b,") + general(), QByteArray(32, 'k')));
    }
    // The category argument is held to a rule as well: this one is no UUID and names no stored
    // category.
    EXPECT_FALSE(m_vault->addFileFromPath(TestEnvironment::home() + QStringLiteral("/outside"),
        QStringLiteral("../General"), QString(), &m_error, true, false));

    // A metadata row with an altered field, a field from another line or a number that is not one is skipped.
    const QString itemsPath = m_vault->vaultDirPath() + QStringLiteral("/metadata/items");
    // Splitting at commas works on the raw file because the encrypted fields contain none. Field 1
    // is the encrypted path and field 2 a plain number; these are the two changed below.
    const QList<QByteArray> fields = readFile(itemsPath).split(',');
    ASSERT_EQ(fields.size(), 6);
    QByteArray alteredPath = fields.at(1);
    // The replacement depends on the present character: writing 'A' without looking would leave
    // the field unaltered whenever an 'A' already stood there.
    alteredPath[20] = alteredPath.at(20) == 'A' ? 'B' : 'A';
    // The first row damages the encrypted path. The other two keep the encrypted fields intact and
    // put "-1" and "1e3" in the number field, where neither a sign nor an exponent is accepted.
    const QList<QByteArray> rows = {
        fields.at(0) + ',' + alteredPath + ',' + fields.at(2) + ',' + fields.at(3) + ',' + fields.at(4) + ','
            + fields.at(5),
        fields.at(0) + ',' + fields.at(1) + ",-1," + fields.at(3) + ',' + fields.at(4) + ',' + fields.at(5),
        fields.at(0) + ',' + fields.at(1) + ",1e3," + fields.at(3) + ',' + fields.at(4) + ',' + fields.at(5),
    };
    for (const QByteArray& row : rows) {
        SCOPED_TRACE(row.toStdString());
        // Each round replaces the whole items file, and the open vault sees the change at once
        // because it reads the file again for every listing. The bad row is logged and left out,
        // and the call itself still returns a list.
        ASSERT_TRUE(writeFile(itemsPath, row));
        LogCapture log;
        EXPECT_TRUE(m_vault->getFilesMetadata(&m_error).value().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("|VaultManager| cannot read row: ")));
    }
    EXPECT_FALSE(VaultManager::create(QStringLiteral("Other"), AppConfig::appDataURL(), QByteArray(32, 'x'), nullptr)
                     ->decryptString(m_vault->encryptString(QStringLiteral("t")).value()))
        << "another key reads nothing";
}

TEST_F(VaultTest, RestoringNeverReplacesAFileAndFailuresUndoTheirSteps)
{
    const QString path = source(QStringLiteral("a.txt"));
    ASSERT_TRUE(writeFile(path, "original"));
    // Removing the source frees its path, so a different file can take that place before the
    // restore is tried.
    const VaultFileMetadata item = m_vault->addFileFromPath(path, general(), QString(), &m_error, true, true).value();
    ASSERT_TRUE(writeFile(path, "newer file at the same place"));

    // The refusal must leave three things as they were: the newer file, the record and the
    // encrypted copy. The user can then still restore into another folder.
    EXPECT_FALSE(m_vault->decryptFile(item, QString(), &m_error));
    EXPECT_EQ(readFile(path), QByteArray("newer file at the same place"));
    EXPECT_EQ(m_vault->getFilesMetadata(nullptr).value().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(m_vault->vaultDirPath() + u'/' + item.uid));

    // A record that is gone already: the restored copy is removed again and the encrypted file stays.
    const QString folder = TestEnvironment::home() + QStringLiteral("/Restored");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Only the record goes; the encrypted file remains. Its content can still be decrypted, so the
    // failure comes from the missing record.
    ASSERT_TRUE(m_vault->removeFileMetadataByUID(item.uid, &m_error));
    EXPECT_FALSE(m_vault->decryptFile(item, folder, &m_error));
    EXPECT_EQ(m_error.message, QStringLiteral("File does not exists"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/a.txt")));
    EXPECT_TRUE(QFileInfo::exists(m_vault->vaultDirPath() + u'/' + item.uid));

    // Missing and non-regular sources.
    EXPECT_FALSE(m_vault->addFileFromPath(source(QStringLiteral("none")), general(), QString(), &m_error, true, false));
    EXPECT_EQ(m_error.message, QStringLiteral("File does not exists"));
    // A folder exists but is no regular file, and the "2" at the end of the message tells this
    // case from a missing path.
    EXPECT_FALSE(m_vault->addFileFromPath(folder, general(), QString(), &m_error, true, false));
    EXPECT_EQ(m_error.message, QStringLiteral("File does not exists. 2"));
    // The link leads to a regular file that exists, yet it is refused instead of followed. Removal
    // of the source was asked for, so the target is read afterwards to show that it was left
    // alone.
    ASSERT_TRUE(QFile::link(path, source(QStringLiteral("link"))));
    EXPECT_FALSE(m_vault->addFileFromPath(source(QStringLiteral("link")), general(), QString(), &m_error, true, true));
    EXPECT_EQ(readFile(path), QByteArray("newer file at the same place"));

    // Several paths: the stored ones come back, the failed ones are listed.
    ASSERT_TRUE(writeFile(source(QStringLiteral("b.txt")), "b"));
    QStringList failed;
    // One bad path does not stop the batch: b.txt is stored, and the missing file appears in the
    // failed list by its full path.
    const QList<VaultFileMetadata> stored = m_vault->addFilesFromPaths(
        { source(QStringLiteral("b.txt")), source(QStringLiteral("none")) }, general(), QString(), &failed, &m_error);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().name, QStringLiteral("b"));
    EXPECT_EQ(failed, QStringList { source(QStringLiteral("none")) });
}

TEST_F(VaultTest, FreeSpaceMustHoldThreeTimesTheFile)
{
    ASSERT_TRUE(writeFile(source(QStringLiteral("f.bin")), QByteArray(1000, 'f')));
    // For a file of 1000 bytes the limit is 3 * 1000 = 3000 free bytes, and the limit itself is
    // enough: 2999 is refused and 3000 accepted.
    const struct
    {
        quint64 free;
        bool accepted;
    } rows[] = { { 2999, false }, { 3000, true } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.free);
        // Replaces the disk's real free space, so that the limit can be met to the byte.
        m_vault->setFreeSpaceProvider([&row](const QString&) { return row.free; });
        hx::test::NotificationSpy spy(NotificationNames::NT_DARKWEB_SHOW_ERROR);
        HXError error;
        // The source is kept, because the second row adds the same file again.
        const auto item
            = m_vault->addFileFromPath(source(QStringLiteral("f.bin")), general(), QString(), &error, true, false);
        EXPECT_EQ(item.has_value(), row.accepted);
        // A refusal posts exactly one notification for the user besides filling in the error; a
        // stored file posts none.
        EXPECT_EQ(spy.count(), row.accepted ? 0u : 1u);
        if (!row.accepted) {
            EXPECT_EQ(error.message, QStringLiteral("Not enough space"));
            const QVariantMap expected { { QStringLiteral("TITLE"), QStringLiteral("Not enough space") },
                { QStringLiteral("MESSAGE"), QString() } };
            EXPECT_EQ(spy.last().userInfo, expected);
        }
    }
    // When the free space cannot be determined it counts as zero, so even a file of one byte,
    // which needs three, is refused.
    m_vault->setFreeSpaceProvider([](const QString&) { return std::nullopt; });
    EXPECT_FALSE(m_vault->checkIsFreeSpaceEnoughForFileSize(1, m_vault->vaultDirPath()));
    EXPECT_EQ(m_vault->getFreeSpaceInBytes(m_vault->vaultDirPath(), &m_error), 0u);
}

TEST_F(VaultTest, CategoriesAndRecordsAreEditedInPlace)
{
    const VaultCategory work = m_vault->addCategoryWithName(QStringLiteral("Work"), QString(), nullptr).value();
    // This call records paths without storing any content, so the files need not exist and the
    // size is 0.
    const QList<VaultFileMetadata> added = m_vault->addFilesMetadataWithOriginalFilepaths(
        { QStringLiteral("/home/u/a.pdf"), QStringLiteral("/home/u/b") }, QStringLiteral("Adware"), work.uid, &m_error);
    ASSERT_EQ(added.size(), 2);
    EXPECT_EQ(added.at(0).originalSize, 0u);

    // A category is found by its uid, so a copy with another name renames the stored one, while a
    // copy with a new uid matches nothing and is refused.
    VaultCategory renamed = work;
    renamed.name = QStringLiteral("Job");
    EXPECT_TRUE(m_vault->modifyCategory(renamed, &m_error));
    EXPECT_EQ(m_vault->getCategories(nullptr).value().last().name, QStringLiteral("Job"));
    VaultCategory unknown = work;
    unknown.uid = VaultMetadataCodec::newUuid();
    EXPECT_FALSE(m_vault->modifyCategory(unknown, &m_error));
    EXPECT_EQ(m_error.message, QStringLiteral("Category does not exists"));

    VaultFileMetadata changed = added.at(1);
    changed.detectionType = QStringLiteral("Riskware");
    VaultFileMetadata stranger = changed;
    stranger.uid = VaultMetadataCodec::newUuid();
    QList<VaultFileMetadata> failed;
    LogCapture log;
    // The call reports success although one of the two records is unknown. A caller who needs to
    // know about every record has to look at the failed list.
    EXPECT_TRUE(m_vault->modifyFilesMetadata({ changed, stranger }, &m_error, &failed));
    EXPECT_EQ(failed, QList<VaultFileMetadata> { stranger });
    EXPECT_TRUE(log.contains(QStringLiteral("|VaultManager| ERROR. Failed to modify file metadata: ") + stranger.uid));
    // The record is still the last one, so changing it did not move it.
    EXPECT_EQ(m_vault->getFilesMetadata(nullptr).value().last().detectionType, QStringLiteral("Riskware"));

    // Removing a category moves its files to the first category; the only category cannot go.
    EXPECT_TRUE(m_vault->removeCategoryByUID(work.uid, &m_error));
    const QList<VaultFileMetadata> moved = m_vault->getFilesMetadata(nullptr).value();
    for (const VaultFileMetadata& item : moved)
        EXPECT_EQ(item.categoryUid, general());
    // Both records moved, so the first category now counts two files and none was lost with the
    // removed one.
    EXPECT_EQ(m_vault->getCategoriesAndCount(nullptr).value().first().count, 2);
    EXPECT_FALSE(m_vault->removeCategoryByUID(general(), &m_error));
    EXPECT_EQ(m_vault->getCategories(nullptr).value().size(), 1);
    EXPECT_FALSE(m_vault->removeFileMetadataByUID(stranger.uid, &m_error));
    EXPECT_EQ(m_error.message, QStringLiteral("File does not exists"));
}
