#include "engine/vault/VaultFileIO.h"
#include "engine/vault/VaultFixture.h"
#include "engine/vault/VaultManager.h"
#include "engine/vault/VaultMetadataCodec.h"
#include "engine/vault/VaultSeal.h"
#include "foundation/AppConfig.h"
#include "foundation/DataCrypto.h"
#include "platform/SecretStore.h"
#include "support/OtherUser.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using hx::test::readFile;
using hx::test::TestEnvironment;
using hx::test::writeFile;

namespace {

QString general()
{
    return QLatin1String(VaultManager::kGeneralCategoryUid);
}

QString dataFolder()
{
    return AppConfig::appDataURL();
}

// Every file of a folder tree with its content: what "nothing was written" is checked against.
QMap<QString, QByteArray> snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    for (const QFileInfo& entry :
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.isDir())
            files.insert(snapshot(entry.filePath()));
        else
            files.insert(entry.filePath(), readFile(entry.filePath()));
    }
    return files;
}

// Runs the action in a child process that the kernel stops (SIGXFSZ) once it writes past fileSizeLimit bytes into
// any one file: a crash in the middle of a write, at a real place in the code. True when the child died that way.
bool crashesWhileWriting(rlim_t fileSizeLimit, const std::function<void()>& action)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit limit
        {
            fileSizeLimit, fileSizeLimit
        };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        action();
        ::_exit(0);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

class VaultSafetyTest : public hx::test::VaultFixture
{
protected:
    QString itemsPath() const { return m_vault->vaultDirPath() + QStringLiteral("/metadata/items"); }
};

} // namespace

// The key lives in the real Secret Service. A lookup that fails (a locked keyring, a keyring that is gone) or a store
// that no longer has the key leaves the vault closed with the reason, and writes nothing: neither a new key nor a
// byte of the vault. Once the keyring is back, the same key opens everything.
TEST(VaultKeyTest, AKeyThatCannotBeReadIsNeverReplaced)
{
    hx::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning());
    std::optional<hx::test::SecretServiceDaemon> keyring(std::in_place, bus);
    ASSERT_TRUE(keyring->isRunning());
    SecretStore::setInstance(std::make_unique<LibsecretStore>());
    const QString service = QStringLiteral("com.morvalis.antivirus");
    const QString account = QLatin1String(VaultManager::kKeyAccount);

    HXError error;
    const std::optional<QByteArray> key = VaultManager::vaultKey(dataFolder(), &error);
    ASSERT_TRUE(key) << error.message.toStdString();
    std::unique_ptr<VaultManager> vault
        = VaultManager::create(QStringLiteral("FilesVault"), dataFolder(), *key, &error);
    ASSERT_TRUE(vault);
    ASSERT_TRUE(writeFile(TestEnvironment::home() + QStringLiteral("/a.txt"), "kept"));
    const VaultFileMetadata item = vault
                                       ->addFileFromPath(TestEnvironment::home() + QStringLiteral("/a.txt"), general(),
                                           QString(), &error, true, true)
                                       .value();
    vault.reset();
    const QMap<QString, QByteArray> before = snapshot(dataFolder());

    const auto refusesAndWritesNothing = [&](const QString& reason) {
        const QMap<QString, QByteArray> before = snapshot(dataFolder());
        HXError closed;
        EXPECT_FALSE(VaultManager::vaultKey(dataFolder(), &closed));
        EXPECT_TRUE(closed.message.startsWith(QStringLiteral("The vault stays closed: ")));
        EXPECT_TRUE(closed.message.contains(QRegularExpression(reason))) << closed.message.toStdString();
        EXPECT_EQ(snapshot(dataFolder()), before);
    };
    {
        SCOPED_TRACE("a locked keyring");
        ASSERT_TRUE(keyring->lockLoginCollection());
        refusesAndWritesNothing(QStringLiteral("could not be read"));
    }
    {
        SCOPED_TRACE("a keyring without the key");
        keyring.emplace(bus);
        ASSERT_TRUE(keyring->isRunning());
        ASSERT_TRUE(LibsecretStore().remove(service, account));
        refusesAndWritesNothing(QStringLiteral("missing"));
        EXPECT_EQ(LibsecretStore().lookup(service, account).status, SecretLookup::Status::Absent) << "no key was made";
    }

    // The keyring given its key back (as a restored backup would): the vault opens and gives its file back.
    ASSERT_TRUE(LibsecretStore().write(service, account, QString::fromLatin1(key->toBase64())));
    EXPECT_EQ(VaultManager::vaultKey(dataFolder(), &error), key);
    vault = VaultManager::create(QStringLiteral("FilesVault"), dataFolder(), *key, &error);
    ASSERT_TRUE(vault);
    EXPECT_TRUE(vault->decryptFile(item, QString(), &error)) << error.message.toStdString();
    EXPECT_EQ(readFile(TestEnvironment::home() + QStringLiteral("/a.txt")), QByteArray("kept"));

    // The keyring gone: the bus may start a fresh one in its place, which has no key; the vault holds a sealed file,
    // so neither answer makes a key.
    ASSERT_TRUE(writeFile(TestEnvironment::home() + QStringLiteral("/b.txt"), "b"));
    ASSERT_TRUE(vault->addFileFromPath(
        TestEnvironment::home() + QStringLiteral("/b.txt"), general(), QString(), &error, true, true));
    SCOPED_TRACE("no Secret Service");
    keyring.reset();
    refusesAndWritesNothing(QStringLiteral("could not be read|missing"));
}

// A key is made only for vaults that hold nothing sealed; the categories sealed under a lost key are set aside.
TEST(VaultKeyTest, ANewKeyOnlyForVaultsWithNothingSealed)
{
    HXError error;
    const QByteArray first = VaultManager::vaultKey(dataFolder(), &error).value();
    ASSERT_TRUE(VaultManager::create(QStringLiteral("AvHistoryStorageVault"), dataFolder(), first, &error));
    TestEnvironment::secrets().remove(QStringLiteral("com.morvalis.antivirus"), VaultManager::kKeyAccount);
    const std::optional<QByteArray> second = VaultManager::vaultKey(dataFolder(), &error);
    ASSERT_TRUE(second) << "only categories were sealed";
    EXPECT_NE(*second, first);
    EXPECT_TRUE(VaultManager::create(QStringLiteral("AvHistoryStorageVault"), dataFolder(), *second, &error))
        << error.message.toStdString();

    ASSERT_TRUE(writeFile(TestEnvironment::home() + QStringLiteral("/a.txt"), "a"));
    ASSERT_TRUE(VaultManager::create(QStringLiteral("FilesVault"), dataFolder(), *second, &error)
                    ->addFileFromPath(
                        TestEnvironment::home() + QStringLiteral("/a.txt"), general(), QString(), &error, true, true));
    TestEnvironment::secrets().failReads = true;
    EXPECT_FALSE(VaultManager::vaultKey(dataFolder(), &error));
    TestEnvironment::secrets().failReads = false;
    TestEnvironment::secrets().remove(QStringLiteral("com.morvalis.antivirus"), VaultManager::kKeyAccount);
    EXPECT_FALSE(VaultManager::vaultKey(dataFolder(), &error));
    EXPECT_FALSE(TestEnvironment::secrets().read(QStringLiteral("com.morvalis.antivirus"), VaultManager::kKeyAccount));
}

// Records that do not decrypt keep the vault closed; a change never writes the file back without a row it cannot
// read.
TEST_F(VaultSafetyTest, AWrongKeyNeverOpensTheVaultNorRewritesIt)
{
    store(QStringLiteral("a.txt"), "a");
    store(QStringLiteral("b.txt"), "b");
    const VaultFileMetadata c = store(QStringLiteral("c.txt"), "c");
    const QMap<QString, QByteArray> before = snapshot(m_vault->vaultDirPath());

    HXError error;
    EXPECT_FALSE(open(QByteArray(32, 'w'), &error));
    EXPECT_TRUE(error.message.contains(QStringLiteral("do not decrypt with the vault's key")))
        << error.message.toStdString();
    EXPECT_EQ(snapshot(m_vault->vaultDirPath()), before);

    // One altered row: lists skip it, changes refuse, and the file stays as it was.
    QList<QByteArray> rows = readFile(itemsPath()).split('\n');
    ASSERT_EQ(rows.size(), 3);
    rows[1].replace(40, 4, "AAAA");
    ASSERT_TRUE(writeFile(itemsPath(), rows.join('\n')));
    const QByteArray altered = readFile(itemsPath());
    EXPECT_EQ(m_vault->getFilesMetadata(&error).value().size(), 2);
    EXPECT_FALSE(m_vault->removeFileMetadataByUID(c.uid, &error));
    EXPECT_FALSE(m_vault->addFileMetadataWithOriginalFilepath(QStringLiteral("/x"), QString(), general(), &error));
    EXPECT_FALSE(m_vault->decryptFile(c, QString(), &error));
    EXPECT_EQ(readFile(itemsPath()), altered);
    EXPECT_FALSE(open(m_key, &error)) << "the next open refuses as well";
}

// A file is stored only when its sealed copy fits what the vault reads back, and only after that copy read back.
TEST_F(VaultSafetyTest, EveryStoredFileRestoresUpToTheSizeLimit)
{
    m_vault->setReadLimit(4096);
    const quint64 largest = m_vault->maxStoredFileSize();
    EXPECT_EQ(largest, 4096 - quint64(VaultSeal::overhead()));
    const QString restored = TestEnvironment::home() + QStringLiteral("/Restored");
    ASSERT_TRUE(QDir().mkpath(restored));
    const struct
    {
        quint64 size;
        bool stored;
    } rows[] = { { largest - 1, true }, { largest, true }, { largest + 1, false } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.size);
        const QString name = QStringLiteral("f%1.bin").arg(row.size);
        const QByteArray content(qsizetype(row.size), 'x');
        ASSERT_TRUE(writeFile(source(name), content));
        HXError error;
        const auto item = m_vault->addFileFromPath(source(name), general(), QString(), &error, true, true);
        EXPECT_EQ(item.has_value(), row.stored);
        if (!item) {
            EXPECT_EQ(error.message, QStringLiteral("File is too large for the vault"));
            EXPECT_EQ(readFile(source(name)), content) << "the source stays";
            continue;
        }
        EXPECT_TRUE(m_vault->decryptFile(*item, restored, &error)) << error.message.toStdString();
        EXPECT_EQ(readFile(restored + u'/' + name), content);
    }

    // The same boundary at the real limit, with a sparse file: refused before anything is read or written.
    m_vault->setReadLimit(VaultFileIO::kMaxReadSize);
    EXPECT_EQ(m_vault->maxStoredFileSize() + quint64(VaultSeal::overhead()), VaultFileIO::kMaxReadSize);
    QFile sparse(source(QStringLiteral("sparse.img")));
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(m_vault->maxStoredFileSize()) + 1));
    sparse.close();
    m_vault->setFreeSpaceProvider([](const QString&) { return std::numeric_limits<quint64>::max(); });
    const QMap<QString, QByteArray> before = snapshot(m_vault->vaultDirPath());
    EXPECT_FALSE(m_vault->addFileFromPath(sparse.fileName(), general(), QString(), &m_error, true, true));
    EXPECT_EQ(m_error.message, QStringLiteral("File is too large for the vault"));
    EXPECT_TRUE(QFileInfo::exists(sparse.fileName()));
    EXPECT_EQ(snapshot(m_vault->vaultDirPath()), before);
}

// A sealed file or field opens only under its own record; files and fields sealed before the binding still open.
TEST_F(VaultSafetyTest, SealedDataIsBoundToItsRecord)
{
    const VaultFileMetadata a = store(QStringLiteral("a.txt"), "content of a");
    const VaultFileMetadata b = store(QStringLiteral("b.txt"), "content of b");
    const QString sealedA = m_vault->vaultDirPath() + u'/' + a.uid;
    const QString sealedB = m_vault->vaultDirPath() + u'/' + b.uid;
    const QByteArray bytesA = readFile(sealedA);
    ASSERT_TRUE(writeFile(sealedA, readFile(sealedB)));
    EXPECT_FALSE(m_vault->decryptFile(a, QString(), &m_error));
    EXPECT_EQ(m_error.message, QStringLiteral("Cannot decrypt file"));
    EXPECT_FALSE(QFileInfo::exists(source(QStringLiteral("a.txt"))));
    ASSERT_TRUE(writeFile(sealedA, bytesA));

    // The two paths swapped between the rows: neither row reads, and the vault does not open.
    const QByteArray items = readFile(itemsPath());
    QList<QByteArray> rows = items.split('\n');
    QList<QByteArray> first = rows.at(0).split(',');
    QList<QByteArray> second = rows.at(1).split(',');
    std::swap(first[1], second[1]);
    ASSERT_TRUE(writeFile(itemsPath(), first.join(',') + '\n' + second.join(',')));
    EXPECT_TRUE(m_vault->getFilesMetadata(&m_error).value().isEmpty());
    EXPECT_FALSE(open(m_key, &m_error));
    ASSERT_TRUE(writeFile(itemsPath(), items));

    // A record and file sealed the earlier way: no marker, no associated data.
    const QString uid = VaultMetadataCodec::newUuid();
    const auto legacy = [this](const QByteArray& plain) { return DataCrypto::encrypt(plain, m_key).value(); };
    ASSERT_TRUE(writeFile(m_vault->vaultDirPath() + u'/' + uid, legacy("old content")));
    const QByteArray row = uid.toLatin1() + ',' + legacy(source(QStringLiteral("old.txt")).toUtf8()).toBase64()
        + ",11,1700000000," + legacy("Adware").toBase64() + ',' + general().toLatin1();
    ASSERT_TRUE(writeFile(itemsPath(), items + '\n' + row));
    std::unique_ptr<VaultManager> reopened = open(m_key, &m_error);
    ASSERT_TRUE(reopened) << m_error.message.toStdString();
    const VaultFileMetadata old = reopened->getFilesMetadata(&m_error).value().last();
    EXPECT_EQ(old.detectionType, QStringLiteral("Adware"));
    EXPECT_TRUE(reopened->decryptFile(old, QString(), &m_error)) << m_error.message.toStdString();
    EXPECT_EQ(readFile(source(QStringLiteral("old.txt"))), QByteArray("old content"));
    EXPECT_TRUE(reopened->decryptFile(a, QString(), &m_error));
}

// Processes killed in the middle of a restore and of a seal: the next open removes their temporaries (the partial
// plain text in the target folder included), keeps and lists a sealed file without a record, and everything that was
// stored still restores.
TEST_F(VaultSafetyTest, TheNextOpenTidiesWhatAnInterruptedRunLeft)
{
    const QByteArray content(20000, 'p');
    const VaultFileMetadata a = store(QStringLiteral("a.txt"), content);
    const VaultFileMetadata b = store(QStringLiteral("b.txt"), "b");
    const QString folder = TestEnvironment::home() + QStringLiteral("/Restored");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(crashesWhileWriting(8192, [&] { m_vault->decryptFile(a, folder, nullptr); }));
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left, QStringList { QStringLiteral(".hx-new-") + a.uid }) << "the partial copy never has the name";
    ASSERT_TRUE(writeFile(source(QStringLiteral("c.txt")), content));
    ASSERT_TRUE(crashesWhileWriting(8192,
        [&] { m_vault->addFileFromPath(source(QStringLiteral("c.txt")), general(), QString(), nullptr, true, true); }));
    EXPECT_EQ(readFile(source(QStringLiteral("c.txt"))), content) << "the source of an unfinished seal stays";
    ASSERT_TRUE(m_vault->removeFileMetadataByUID(b.uid, &m_error));

    std::unique_ptr<VaultManager> reopened = open(m_key, &m_error);
    ASSERT_TRUE(reopened) << m_error.message.toStdString();
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(
        QDir(m_vault->vaultDirPath()).entryList({ QStringLiteral(".hx-new-*") }, QDir::Hidden | QDir::Files).isEmpty());
    EXPECT_EQ(reopened->orphanedFiles(), QStringList { b.uid });
    EXPECT_TRUE(QFileInfo::exists(m_vault->vaultDirPath() + u'/' + b.uid)) << "kept: it may be the only copy";
    EXPECT_TRUE(reopened->decryptFile(a, folder, &m_error)) << m_error.message.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("a.txt") });
    EXPECT_EQ(readFile(folder + QStringLiteral("/a.txt")), content);
}

// A folder on the way swapped for a link by another user never sends a restored file into this user's folders.
TEST_F(VaultSafetyTest, RestoreNeverFollowsALinkAnotherUserPlaced)
{
    if (!hx::test::canActAsOtherUser())
        GTEST_SKIP() << "needs root: a second user must swap the folder for a link, and only root can act as one";
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ::chmod(QFile::encodeName(shared.path()).constData(), 0755);
    const QByteArray attacker = QFile::encodeName(shared.path()) + "/attacker";
    const QByteArray victim = QFile::encodeName(shared.path()) + "/victim/.config/autostart";
    ASSERT_TRUE(QDir().mkpath(QFile::decodeName(attacker)) && QDir().mkpath(QFile::decodeName(victim)));
    ASSERT_EQ(::chown(attacker.constData(), hx::test::kOtherUid, hx::test::kOtherGid), 0);
    ASSERT_TRUE(hx::test::runAsOtherUser([&] {
        return ::mkdir(QByteArray(attacker + "/sub").constData(), 0755) == 0
            && writeFile(QFile::decodeName(attacker + "/sub/run.desktop"), "[Desktop Entry]");
    }));
    const auto item = m_vault->addFileFromPath(
        QFile::decodeName(attacker + "/sub/run.desktop"), general(), QString(), &m_error, true, true);
    ASSERT_TRUE(item) << m_error.message.toStdString();
    ASSERT_TRUE(hx::test::runAsOtherUser([&] {
        return ::rename(QByteArray(attacker + "/sub").constData(), QByteArray(attacker + "/old").constData()) == 0
            && ::symlink(victim.constData(), QByteArray(attacker + "/sub").constData()) == 0;
    }));

    for (const QString& destination : { QString(), QFile::decodeName(attacker + "/sub") }) {
        SCOPED_TRACE(destination.toStdString());
        EXPECT_FALSE(m_vault->decryptFile(*item, destination, &m_error));
        EXPECT_TRUE(m_error.message.startsWith(QStringLiteral("Invalid destination path: ")))
            << m_error.message.toStdString();
        EXPECT_TRUE(QDir(QFile::decodeName(victim)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        EXPECT_EQ(m_vault->getFilesMetadata(nullptr).value().size(), 1);
        EXPECT_TRUE(QFileInfo::exists(m_vault->vaultDirPath() + u'/' + item->uid));
    }
}
