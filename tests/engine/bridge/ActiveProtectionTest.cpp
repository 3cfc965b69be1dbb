// Active protection over real file events and the real engine: detection, quarantine, announcement, the exceptions
// and the start/stop rules.

#include "engine/RealEngine.h"

#include "engine/allowed/AvAllowedItem.h"
#include "engine/library/AvEngineTempFolder.h"
#include "engine/quarantine/ThreatRecord.h"
#include "engine/quarantine/UnresolvedThreats.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/AnyLengthPath.h"
#include "platform/UniqueFd.h"
#include "platform/UserDefaults.h"
#include "support/FakeNotificationServer.h"
#include "support/LogCapture.h"
#include "support/NotificationSpy.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using hx::test::FakeNotificationServer;
using hx::test::LogCapture;
using hx::test::NotificationSpy;
using hx::test::PrivateSessionBus;
using hx::test::RealEngine;
using hx::test::TestEnvironment;
using hx::test::writeFile;
using Backend = FileEventSource::Backend;

namespace {

constexpr int kLatencyMs = 200;
constexpr int kDetectionTimeoutMs = 15000;

// Lets a few batches pass.
void settle()
{
    TestEnvironment::waitFor([] { return false; }, 4 * kLatencyMs);
}

class ActiveProtectionTest : public ::testing::TestWithParam<Backend>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_engine.ready());
        FileEventSource::Options options;
        options.backend = GetParam();
        options.latencyMs = kLatencyMs;
        // The test's own home only: fanotify would otherwise act on files of tests running beside this one.
        options.roots = { TestEnvironment::home() };
        // A file written again soon after a scan waits this long at most (the cases write some files twice).
        options.repeatMs = 1000;
        manager().setActiveProtectionEventOptions(options);
    }

    void TearDown() override { manager().stopActiveProtection(); }

    AvManager& manager() { return m_engine.manager(); }
    QString inHome(const QString& relative) const { return TestEnvironment::home() + u'/' + relative; }
    static bool fanotifyUnavailable() { return GetParam() == Backend::Fanotify && ::geteuid() != 0; }

    RealEngine m_engine;
    NotificationSpy m_found { NotificationNames::kAvApFoundInfected };
    NotificationSpy m_changed { NotificationNames::kActiveProtectionChanged };
};

TEST_P(ActiveProtectionTest, QuarantinesAndAnnouncesADetectionOnceAndLeavesAnIgnoredPathAlone)
{
    if (fanotifyUnavailable())
        GTEST_SKIP() << "needs root: fanotify needs CAP_SYS_ADMIN";
    PrivateSessionBus bus;
    FakeNotificationServer notifications;
    ASSERT_TRUE(bus.isRunning() && notifications.serveOn(bus.address())) << "no private session bus";
    // Started off the GUI thread, as the module does during the first definitions download.
    std::optional<bool> started;
    ASSERT_TRUE(manager().startActiveProtectionWithCompletion([&started](bool ok, const QString&) { started = ok; }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return started.has_value(); }));
    ASSERT_TRUE(*started);
    EXPECT_TRUE(AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled());

    const QString threat = inHome(QStringLiteral("Downloads/eicar.com"));
    ASSERT_TRUE(writeFile(threat, RealEngine::eicar()));
    ASSERT_TRUE(m_found.waitForCount(1, kDetectionTimeoutMs));
    settle();
    ASSERT_EQ(m_found.count(), 1u); // the quarantined copy is not scanned again

    const QVariantMap record = m_found.last().userInfo;
    EXPECT_EQ(record.value(ThreatRecord::FILE_PATH).toString(), threat);
    EXPECT_EQ(record.value(ThreatRecord::THREAT_NAME).toString(), threat);
    EXPECT_EQ(record.value(ThreatRecord::RISK_CATEGORY).toString(), QStringLiteral("Virus"));
    EXPECT_EQ(record.value(ThreatRecord::ACTION_RESULT).toString(), QStringLiteral("Done"));
    const QString quarantined = record.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
    EXPECT_TRUE(quarantined.startsWith(AppConfig::avQuarantineURL())) << quarantined.toStdString();
    QFile copy(quarantined);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_FALSE(copy.readAll().contains(RealEngine::eicar())); // kept scrambled
    EXPECT_FALSE(QFile::exists(threat));
    EXPECT_EQ(m_found.records().front().thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(UserDefaults::standard().value(DefaultsKeys::StatThreatsBlocked).toInt(), 1);
    EXPECT_EQ(AppStorageManager::sharedManager().qurantinedThreats().size(), 1);
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !notifications.shown.isEmpty(); }));
    EXPECT_EQ(notifications.shown.front().summary, LocalString::forKey(QStringLiteral("Threat found")));

    // The user chose Ignore in the threat window: the same file written again stays where it is.
    AppStorageManager::sharedManager().setAntivirusLastIgnoredPath(threat);
    ASSERT_TRUE(writeFile(threat, RealEngine::eicar()));
    const QString canary = inHome(QStringLiteral("Downloads/later.com"));
    ASSERT_TRUE(writeFile(canary, RealEngine::eicar()));
    ASSERT_TRUE(m_found.waitForCount(2, kDetectionTimeoutMs));
    settle();
    EXPECT_EQ(m_found.count(), 2u);
    EXPECT_EQ(m_found.last().userInfo.value(ThreatRecord::FILE_PATH).toString(), canary);
    EXPECT_TRUE(QFile::exists(threat));
    EXPECT_EQ(notifications.shown.size(), 2);
}

TEST_P(ActiveProtectionTest, QuarantinesADetectionBeyondThePathLimit)
{
    if (fanotifyUnavailable())
        GTEST_SKIP() << "needs root: fanotify needs CAP_SYS_ADMIN";
    // The folders exist before protection starts (each must be watched then) and one more appears afterwards.
    const QByteArray home = QFile::encodeName(TestEnvironment::home());
    const QByteArray existing = hx::test::writeDeepFile(home, "clean.txt", "clean");
    const QByteArray deepFolder = existing.left(existing.lastIndexOf('/'));
    ASSERT_TRUE(manager().startActiveProtection());
    const QByteArray later = deepFolder + "/later";
    const UniqueFd folder(AnyLengthPath::open(deepFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.isValid());
    ASSERT_EQ(::mkdirat(folder.get(), "later", 0700), 0);
    settle();

    for (const QByteArray& threat : { QByteArray(deepFolder + "/eicar.com"), QByteArray(later + "/eicar.com") }) {
        SCOPED_TRACE(threat.size());
        const std::size_t before = m_found.count();
        UniqueFd file(AnyLengthPath::open(threat.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        ASSERT_TRUE(file.isValid());
        ASSERT_EQ(::write(file.get(), RealEngine::eicar().constData(), size_t(RealEngine::eicar().size())),
            RealEngine::eicar().size());
        ASSERT_TRUE(file.close());
        ASSERT_TRUE(m_found.waitForCount(before + 1, kDetectionTimeoutMs));
        EXPECT_EQ(ThreatRecord::filePathBytes(m_found.last().userInfo), threat);
        struct stat info;
        EXPECT_NE(AnyLengthPath::stat(threat.constData(), &info, AT_SYMLINK_NOFOLLOW), 0);
    }
    manager().stopActiveProtection();
    hx::test::removeTreeFolder(home + '/' + QByteArray(202, 'd'));
}

// Its exclusions go by where a file lies: a folder elsewhere named like the quarantine, a trash or the browser's cache,
// and files named after the program, hide nothing.
TEST_P(ActiveProtectionTest, QuarantinesThreatsWhateverTheyOrTheirFoldersAreCalled)
{
    if (fanotifyUnavailable())
        GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
    ASSERT_TRUE(manager().startActiveProtection());
    const QStringList threats {
        inHome(QStringLiteral("Downloads/x/com.morvalis.antivirus/Quarantine/q.com")),
        inHome(QStringLiteral("Downloads/harlix-antivirus-setup.com")),
        inHome(QStringLiteral("Documents/Harlix Antivirus/readme.com")),
        inHome(QStringLiteral("Downloads/old.Trash/t.com")),
        inHome(QStringLiteral("Downloads/.Trash-%1/t.com").arg(::getuid())),
        inHome(QStringLiteral("Downloads/Library/Caches/Google/Chrome/c.com")),
    };
    for (const QString& path : threats)
        ASSERT_TRUE(writeFile(path, RealEngine::eicar())) << path.toStdString();
    ASSERT_TRUE(m_found.waitForCount(size_t(threats.size()), kDetectionTimeoutMs)) << m_found.count();
    QStringList announced;
    for (const auto& record : m_found.records())
        announced << record.notification.userInfo.value(ThreatRecord::FILE_PATH).toString();
    EXPECT_EQ(QSet<QString>(announced.cbegin(), announced.cend()), QSet<QString>(threats.cbegin(), threats.cend()));
    for (const QString& path : threats)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
}

// A file that keeps changing is scanned at most once per repeat period while it changes; its last version is still
// scanned once it settles, so a threat written last is caught.
TEST_P(ActiveProtectionTest, TheLastVersionOfAFileThatKeptChangingIsScanned)
{
    if (fanotifyUnavailable())
        GTEST_SKIP() << "fanotify needs CAP_SYS_ADMIN";
    FileEventSource::Options options;
    options.backend = GetParam();
    options.latencyMs = kLatencyMs;
    options.roots = { TestEnvironment::home() };
    options.repeatMs = 2000;
    manager().setActiveProtectionEventOptions(options);
    ASSERT_TRUE(manager().startActiveProtection());

    const QString file = inHome(QStringLiteral("Downloads/changing.bin"));
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(writeFile(file, QByteArray(64 * 1024, char('a' + i % 26))));
        TestEnvironment::waitFor([] { return false; }, 25);
    }
    ASSERT_TRUE(writeFile(file, RealEngine::eicar()));
    ASSERT_TRUE(m_found.waitForCount(1, kDetectionTimeoutMs));
    EXPECT_EQ(m_found.last().userInfo.value(ThreatRecord::FILE_PATH).toString(), file);
    EXPECT_FALSE(QFile::exists(file));
}

INSTANTIATE_TEST_SUITE_P(Backends, ActiveProtectionTest, ::testing::Values(Backend::Fanotify, Backend::Inotify),
    [](const auto& info) { return FileEventSource::backendName(info.param).toStdString(); });

class ActiveProtectionInotifyTest : public ActiveProtectionTest
{
};

TEST_P(ActiveProtectionInotifyTest, LeavesTheQuarantineFolderSkippedPathsTrashBrowserCacheAndUnpackedFilesAlone)
{
    const QString allowedFolder = inHome(QStringLiteral("Allowed"));
    ASSERT_TRUE(QDir().mkpath(allowedFolder));
    AvAllowedItem(allowedFolder, AvAllowedItem::AvAllowedTypeEntireFolder).saveModel();
    // The engine folder is watched too, as it is inside the home in the application.
    FileEventSource::Options options;
    options.backend = GetParam();
    options.latencyMs = kLatencyMs;
    options.roots = { TestEnvironment::home(), m_engine.folder() };
    manager().setActiveProtectionEventOptions(options);
    ASSERT_TRUE(manager().startActiveProtection());

    const QStringList untouched {
        // A member a scanning process unpacked from an archive, in its folder inside this process's.
        AvEngineTempFolder::prepare(m_engine.folder())
            + QStringLiteral("/w4242/20261217_101010-scantemp.0123456789/clamav-0123456789abcdef.tmp"),
        AppConfig::avQuarantineURL() + QStringLiteral("/planted.com"),
        allowedFolder + QStringLiteral("/allowed.com"),
        inHome(QStringLiteral(".local/share/Trash/files/trashed.com")),
        inHome(QStringLiteral(".cache/chromium/Default/Cache/entry.com")),
        inHome(QStringLiteral(".cache/google-chrome/Default/Cache/entry.com")),
    };
    for (const QString& path : untouched)
        ASSERT_TRUE(writeFile(path, RealEngine::eicar())) << path.toStdString();
    settle();
    // The user's own paths are scanned in order on one worker: once a later file is announced, the earlier ones were
    // handled.
    const QString canary = inHome(QStringLiteral("canary.com"));
    ASSERT_TRUE(writeFile(canary, RealEngine::eicar()));
    ASSERT_TRUE(m_found.waitForCount(1, kDetectionTimeoutMs));
    settle();
    EXPECT_EQ(m_found.count(), 1u);
    EXPECT_EQ(m_found.last().userInfo.value(ThreatRecord::FILE_PATH).toString(), canary);
    for (const QString& path : untouched)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
}

// A file larger than the engine scans is neither quarantined nor shown in a window: the log says so, with its path
// and why, once for each version of the file.
TEST_P(ActiveProtectionInotifyTest, LogsAFileLargerThanTheEngineScansOncePerVersion)
{
    ASSERT_TRUE(manager().startActiveProtection());
    LogCapture log;
    const QString large = inHome(QStringLiteral("Downloads/disk.img"));
    const QString line = QStringLiteral("AP scan: file not scanned in full: \"%1\": larger than the 400 MB the engine "
                                        "scans (error 23).")
                             .arg(large);
    const auto writeLarge = [&large](qint64 size) {
        QFile file(large);
        return file.open(QIODevice::ReadWrite) && file.write(RealEngine::eicar()) == RealEngine::eicar().size()
            && file.resize(size);
    };
    ASSERT_TRUE(writeFile(large, QByteArray()));
    ASSERT_TRUE(writeLarge(401ll * 1024 * 1024));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return log.contains(line); }, kDetectionTimeoutMs))
        << log.texts().join(u'\n').toStdString();

    // Opened for writing and closed unchanged: the same version, scanned again but not logged again. Then grown: a
    // new version.
    {
        QFile same(large);
        ASSERT_TRUE(same.open(QIODevice::ReadWrite));
    }
    const QString canary = inHome(QStringLiteral("Downloads/canary.com"));
    ASSERT_TRUE(writeFile(canary, RealEngine::eicar()));
    ASSERT_TRUE(m_found.waitForCount(1, kDetectionTimeoutMs));
    EXPECT_EQ(log.countOf(line), 1);
    ASSERT_TRUE(writeLarge(402ll * 1024 * 1024));
    EXPECT_TRUE(TestEnvironment::waitFor([&] { return log.countOf(line) == 2; }, kDetectionTimeoutMs));
    settle();
    EXPECT_EQ(m_found.count(), 1u);
    EXPECT_TRUE(QFile::exists(large));
}

TEST_P(ActiveProtectionInotifyTest, ActsOnANonUtf8NameByItsExactBytes)
{
    ASSERT_TRUE(manager().startActiveProtection());
    const QByteArray threat = QFile::encodeName(inHome(QStringLiteral("Downloads"))) + "/bad-\xff\xfe.com";
    ASSERT_TRUE(QDir().mkpath(inHome(QStringLiteral("Downloads"))));
    const int fd = ::open(threat.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray content = RealEngine::eicar();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ASSERT_EQ(::close(fd), 0);

    ASSERT_TRUE(m_found.waitForCount(1, kDetectionTimeoutMs));
    EXPECT_EQ(ThreatRecord::filePathBytes(m_found.last().userInfo), threat);
    EXPECT_NE(::access(threat.constData(), F_OK), 0);
}

// An allowed folder whose name is not valid UTF-8 leaves exactly that folder alone: a sibling whose name differs in
// that one byte is still watched.
TEST_P(ActiveProtectionInotifyTest, AnAllowedFolderNamedByBytesThatAreNotUtf8IsLeftAloneAndOnlyIt)
{
    const QByteArray home = QFile::encodeName(TestEnvironment::home());
    ASSERT_EQ(::mkdir(QByteArray(home + "/caf\xe9").constData(), 0700), 0);
    ASSERT_EQ(::mkdir(QByteArray(home + "/caf\xe8").constData(), 0700), 0);
    AvAllowedItem item;
    item.type = AvAllowedItem::AvAllowedTypeEntireFolder;
    item.setNameBytes(home + "/caf\xe9");
    item.saveModel();
    ASSERT_TRUE(manager().startActiveProtection());

    const QByteArray allowed = hx::test::writeTreeFile(home, "caf\xe9/allowed.com", RealEngine::eicar());
    settle();
    const QByteArray sibling = hx::test::writeTreeFile(home, "caf\xe8/sibling.com", RealEngine::eicar());
    ASSERT_TRUE(m_found.waitForCount(1, kDetectionTimeoutMs));
    settle();
    EXPECT_EQ(m_found.count(), 1u);
    EXPECT_EQ(ThreatRecord::filePathBytes(m_found.last().userInfo), sibling);
    EXPECT_EQ(::access(allowed.constData(), F_OK), 0);
    hx::test::removeTreeFolder(home + "/caf\xe9");
    hx::test::removeTreeFolder(home + "/caf\xe8");
}

// Protection does not start without an engine; one that runs while the engine is down (being set up again) scans
// nothing meanwhile, and the next change is scanned once it is back.
TEST_P(ActiveProtectionInotifyTest, ScansNothingWhileTheEngineIsNotInitialised)
{
    ASSERT_TRUE(manager().deinitialize());
    EXPECT_FALSE(manager().startActiveProtection());
    EXPECT_EQ(m_changed.count(), 0u);
    ASSERT_EQ(manager().initialize(), 0);
    ASSERT_TRUE(manager().startActiveProtection());
    ASSERT_TRUE(manager().deinitialize());
    const QString threat = inHome(QStringLiteral("early.com"));
    ASSERT_TRUE(writeFile(threat, RealEngine::eicar()));
    settle();
    settle();
    EXPECT_EQ(m_found.count(), 0u);
    EXPECT_TRUE(QFile::exists(threat));

    ASSERT_EQ(manager().initialize(), 0);
    ASSERT_TRUE(writeFile(threat, RealEngine::eicar()));
    EXPECT_TRUE(m_found.waitForCount(1, kDetectionTimeoutMs));
    EXPECT_FALSE(QFile::exists(threat));
}

TEST_P(ActiveProtectionInotifyTest, EndingAtTheApplicationsEndStopsEverythingAndKeepsTheSetting)
{
    AppStorageManager::sharedManager().storeAntivirusActiveProtectionEnabled(true);
    ASSERT_TRUE(manager().startActiveProtection());
    // Many files on their way to the worker while it ends: the call returns with the workers joined.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(writeFile(inHome(QStringLiteral("Downloads/clean-%1.txt").arg(i)), QByteArray(4096, 'x')));
    settle();
    manager().endActiveProtection();
    EXPECT_FALSE(manager().activeProtection());

    const QString threat = inHome(QStringLiteral("Downloads/after-the-end.com"));
    ASSERT_TRUE(writeFile(threat, RealEngine::eicar()));
    settle();
    settle();
    EXPECT_EQ(m_found.count(), 0u);
    EXPECT_TRUE(QFile::exists(threat));
    // Only the application ended: protection comes back on at the next start.
    EXPECT_TRUE(AppStorageManager::sharedManager().getAntivirusActiveProtectionEnabled());
    EXPECT_TRUE(manager().startActiveProtection());
}

// Makes a folder immutable for its lifetime: nothing in it can be removed, not even by root.
class ImmutableFolder
{
public:
    explicit ImmutableFolder(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        m_set = m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &m_flags) == 0
            && (m_flags |= FS_IMMUTABLE_FL, ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags) == 0);
    }
    ~ImmutableFolder()
    {
        if (m_set) {
            m_flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool isSet() const { return m_set; }

private:
    int m_fd = -1;
    int m_flags = 0;
    bool m_set = false;
};

// A threat active protection cannot move is announced all the same, with why it stayed, and stays unresolved while
// its file stands there.
TEST_P(ActiveProtectionInotifyTest, AThreatThatCannotBeMovedIsAnnouncedWithWhyAndStaysUnresolved)
{
    ASSERT_TRUE(manager().startActiveProtection());
    const QString folder = inHome(QStringLiteral("Locked"));
    const QString threat = folder + QStringLiteral("/locked-eicar.com");
    ASSERT_TRUE(writeFile(threat, RealEngine::eicar()));
    std::optional<ImmutableFolder> locked(folder);
    if (!locked->isSet())
        GTEST_SKIP() << "this file system or user cannot make a folder immutable";

    ASSERT_TRUE(m_found.waitForCount(1, kDetectionTimeoutMs));
    const QVariantMap record = m_found.last().userInfo;
    EXPECT_EQ(record.value(ThreatRecord::FILE_PATH).toString(), threat);
    EXPECT_NE(record.value(ThreatRecord::ACTION_RESULT).toString(), QStringLiteral("Done"));
    EXPECT_EQ(record.value(ThreatRecord::FAILURE_CAUSE).toString(), QStringLiteral("NoPermission"));
    EXPECT_EQ(ThreatRecord::failureText(record), LocalString::forKey(QStringLiteral("Threat_reason_NoPermission")));
    EXPECT_TRUE(QFile::exists(threat));
    EXPECT_TRUE(AppStorageManager::sharedManager().qurantinedThreats().isEmpty());
    EXPECT_TRUE(QDir(AppConfig::avQuarantineURL()).isEmpty(QDir::Files | QDir::Hidden));
    EXPECT_EQ(UserDefaults::standard().value(DefaultsKeys::StatThreatsBlocked).toInt(), 0) << "nothing was blocked";
    EXPECT_EQ(UnresolvedThreats::stillPresent().size(), 1);

    locked.reset();
    ASSERT_TRUE(QFile::remove(threat));
    EXPECT_TRUE(UnresolvedThreats::stillPresent().isEmpty());
}

TEST_P(ActiveProtectionInotifyTest, StartAndStopChangeTheFlagOnceAndStopAlwaysClearsTheIgnoredPath)
{
    auto& storage = AppStorageManager::sharedManager();
    EXPECT_TRUE(manager().startActiveProtection());
    EXPECT_TRUE(manager().activeProtection());
    EXPECT_FALSE(manager().startActiveProtection());
    EXPECT_EQ(m_changed.count(), 1u);

    storage.setAntivirusLastIgnoredPath(QStringLiteral("/some/path"));
    EXPECT_TRUE(manager().stopActiveProtection());
    EXPECT_FALSE(manager().activeProtection());
    EXPECT_TRUE(storage.antivirusLastIgnoredPath().isEmpty());
    storage.setAntivirusLastIgnoredPath(QStringLiteral("/other/path"));
    EXPECT_FALSE(manager().stopActiveProtection());
    EXPECT_TRUE(storage.antivirusLastIgnoredPath().isEmpty());
    EXPECT_EQ(m_changed.count(), 2u);
    // The stored choice belongs to the callers.
    EXPECT_FALSE(storage.getAntivirusActiveProtectionEnabled());

    // Already on: the completion still answers yes, and nothing changes.
    ASSERT_TRUE(manager().startActiveProtection());
    std::optional<bool> answered;
    EXPECT_TRUE(manager().startActiveProtectionWithCompletion([&answered](bool ok, const QString&) { answered = ok; }));
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return answered.has_value(); }));
    EXPECT_TRUE(*answered);
    EXPECT_EQ(m_changed.count(), 3u);
    EXPECT_TRUE(manager().stopActiveProtection());

    // Protection is on only when its event source really started.
    FileEventSource::Options unwatchable;
    unwatchable.backend = Backend::Inotify;
    unwatchable.roots = { inHome(QStringLiteral("missing")) };
    manager().setActiveProtectionEventOptions(unwatchable);
    EXPECT_FALSE(manager().startActiveProtection());
    EXPECT_FALSE(manager().activeProtection());
    EXPECT_EQ(m_changed.count(), 4u);
}

// Another user's flood of files, written before the user's own threat, does not keep the user waiting: the user's own
// files are scanned first. The whole flood lands in one batch (the events are read once the test yields).
TEST_P(ActiveProtectionInotifyTest, TheUsersOwnFilesAreScannedBeforeAnotherUsersFlood)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the flood's files to another user";
    constexpr int kFlood = 200;
    QTemporaryDir flood(QStringLiteral("/tmp/hx-ap-flood-XXXXXX"));
    ASSERT_TRUE(flood.isValid() && !flood.path().startsWith(TestEnvironment::home()));
    FileEventSource::Options options;
    options.backend = GetParam();
    options.latencyMs = kLatencyMs;
    options.roots = { TestEnvironment::home(), flood.path() };
    manager().setActiveProtectionEventOptions(options);
    ASSERT_TRUE(manager().startActiveProtection());

    for (int i = 0; i < kFlood; ++i) {
        const QString path = flood.filePath(QStringLiteral("flood-%1.com").arg(i));
        ASSERT_TRUE(writeFile(path, RealEngine::eicar()));
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    const QString own = inHome(QStringLiteral("Downloads/own.com"));
    ASSERT_TRUE(writeFile(own, RealEngine::eicar()));

    const auto ownFound = [&] {
        const auto records = m_found.records();
        return std::find_if(records.cbegin(), records.cend(), [&](const auto& record) {
            return record.notification.userInfo.value(ThreatRecord::FILE_PATH).toString() == own;
        }) - records.cbegin();
    };
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return ownFound() < qsizetype(m_found.count()); }, 60000));
    EXPECT_LT(ownFound(), kFlood / 2) << "the user's own threat waited behind another user's files";
    EXPECT_FALSE(QFile::exists(own));
}

INSTANTIATE_TEST_SUITE_P(Inotify, ActiveProtectionInotifyTest, ::testing::Values(Backend::Inotify),
    [](const auto& info) { return FileEventSource::backendName(info.param).toStdString(); });

} // namespace
