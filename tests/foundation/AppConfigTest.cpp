/*
 * Checks how the configuration files are merged and read, where the program keeps its data, and
 * how one device identifier is made and kept. The configuration tests put JSON files into a
 * temporary resource folder and read them back through AppConfig, which looks at the files on
 * every call. The identifier tests begin with a secret store told to fail, go on to a real keyring
 * daemon on a private bus, and end with separate probe processes, because a process holds on to
 * its identifier once it has one. Environment variables are shared by the whole process, so small
 * guard objects change them and put them back.
 */
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/DictionaryMerge.h"
#include "platform/SecretStore.h"
#include "support/KeyringPrompt.h"
#include "support/LogCapture.h"
#include "support/PrivateSessionBus.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <latch>
#include <thread>

using hx::test::TestEnvironment;

namespace {

// Both sides of a comparison go through this conversion, so numbers get the same variant type on
// each. Text that is no JSON object gives an empty map.
QVariantMap fromJson(const char* json)
{
    return QJsonDocument::fromJson(json).object().toVariantMap();
}

// Points the resource folder at a temporary folder holding the given configuration files.
class ResourceFolder
{
public:
    // A null pointer leaves that file out, which is how a test asks for a missing file. The old
    // folder is remembered before the variable is overwritten, and the files are complete before
    // the variable names them.
    ResourceFolder(const char* common, const char* release)
    {
        write(QStringLiteral("CommonConfig.json"), common);
        write(QStringLiteral("ReleaseConfig.json"), release);
        m_previous = qgetenv("HARLIX_RESOURCE_DIR");
        qputenv("HARLIX_RESOURCE_DIR", m_dir.path().toUtf8());
    }
    // Runs before the members are destroyed, so the variable no longer names the temporary folder
    // when QTemporaryDir deletes it.
    ~ResourceFolder() { qputenv("HARLIX_RESOURCE_DIR", m_previous); }

private:
    void write(const QString& name, const char* contents)
    {
        if (!contents)
            return;
        // The QFile closes when it leaves this scope, so the contents are on disk before any
        // accessor looks for them.
        QFile file(m_dir.path() + u'/' + name);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
    }

    QTemporaryDir m_dir;
    QByteArray m_previous;
};

} // namespace

TEST(AppConfigTest, MergeTable)
{
    struct Case
    {
        const char* name;
        const char* base;
        const char* extension;
        const char* expected;
    };
    // Two dictionaries under the same key are merged at any depth; in every other pairing the
    // extension's value replaces the base's. In the first case K goes from 1 to 2 while both URLs
    // survive. A list is replaced as a whole, so an extension can also take entries away.
    const Case cases[] = {
        { "nested dictionaries merge key by key",
            R"({"Host URL":"https://h","AV":{"Update Servers URL":"https://u","K":1}})", R"({"AV":{"K":2}})",
            R"({"Host URL":"https://h","AV":{"Update Servers URL":"https://u","K":2}})" },
        { "arrays are replaced whole", R"({"L":["en","de"]})", R"({"L":["fr"]})", R"({"L":["fr"]})" },
        { "a dictionary replaces a string", R"({"K":"text"})", R"({"K":{"a":1}})", R"({"K":{"a":1}})" },
        { "a string replaces a dictionary", R"({"K":{"a":1}})", R"({"K":"text"})", R"({"K":"text"})" },
        { "three levels deep", R"({"a":{"b":{"c":1,"d":2}}})", R"({"a":{"b":{"c":3}}})",
            R"({"a":{"b":{"c":3,"d":2}}})" },
        { "empty extension", R"({"a":1})", "{}", R"({"a":1})" },
        { "empty base", "{}", R"({"a":1})", R"({"a":1})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order of the arguments matters: the second map wins where both hold a key.
        EXPECT_EQ(dictionaryByExtending(fromJson(c.base), fromJson(c.extension)), fromJson(c.expected));
    }
}

TEST(AppConfigTest, AccessorsReadTheMergedFilesOnEveryCall)
{
    // The first text is the common file and the second the release file that extends it. Settings
    // such as DisableVPN are left out on purpose, to see what the accessors return without them.
    ResourceFolder resources(R"({"Host URL":"https://api.example","Start in background":1,
                                 "AV":{"Update Servers URL":"https://u","K":1},"Localizations":["en","de"]})",
        R"({"AV":{"K":2}})");
    EXPECT_EQ(AppConfig::hostUrl().toString(), QStringLiteral("https://api.example"));
    EXPECT_TRUE(AppConfig::startInBackground());
    // A missing flag reads as off and a missing address as an invalid URL; neither is an error.
    EXPECT_FALSE(AppConfig::disableVPN());
    EXPECT_FALSE(AppConfig::eulaUrl().isValid());
    EXPECT_EQ(AppConfig::updateServersURL().toString(), QStringLiteral("https://u"));
    // K comes from the release file while the server address beside it still comes from the common
    // one, so the "AV" dictionary was merged and not replaced.
    EXPECT_EQ(AppConfig::configs().value(QStringLiteral("AV")).toMap().value(QStringLiteral("K")).toInt(), 2);
    EXPECT_EQ(AppConfig::appLocalizations().toList().size(), 2);
}

TEST(AppConfigTest, FlagsReadTextAsPropertyListsWriteIt)
{
    // Unquoted values reach the accessor as JSON booleans and numbers, quoted ones as strings. A
    // string that is not empty is therefore not enough to switch a flag on: "NO", "no", "false"
    // and "0" are all off, and so is the empty string.
    const struct
    {
        const char* value;
        bool on;
    } cases[] = { { "true", true }, { "false", false }, { "1", true }, { "0", false }, { "\"YES\"", true },
        { "\"NO\"", false }, { "\"no\"", false }, { "\"false\"", false }, { "\"true\"", true }, { "\"1\"", true },
        { "\"0\"", false }, { "\"\"", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The value is inserted as raw JSON, so its own quotes decide the type: "NO" with quotes
        // gives {"Start in background":"NO","DisableVPN":"NO"}.
        const QByteArray common
            = QByteArray("{\"Start in background\":") + c.value + ",\"DisableVPN\":" + c.value + "}";
        // Each case gets a new folder within the same process, which works only because the
        // accessors do not keep an earlier result.
        ResourceFolder resources(common.constData(), "{}");
        EXPECT_EQ(AppConfig::startInBackground(), c.on);
        EXPECT_EQ(AppConfig::disableVPN(), c.on);
    }
}

TEST(AppConfigTest, MissingOrBrokenFiles)
{
    {
        // Each block ends the life of its ResourceFolder, so the variable is restored before the
        // next pair of files is set up.
        ResourceFolder resources(nullptr, R"({"Host URL":"https://release"})");
        EXPECT_EQ(AppConfig::hostUrl().toString(), QStringLiteral("https://release"));
        EXPECT_FALSE(AppConfig::startInBackground());
    }
    {
        ResourceFolder resources(R"({"Host URL":"https://common"})", nullptr);
        EXPECT_EQ(AppConfig::hostUrl().toString(), QStringLiteral("https://common"));
    }
    {
        hx::test::LogCapture log;
        // The two files fail in different ways: the first does not parse, while the second is
        // valid JSON but holds an array. Both count as empty, so the merged result is empty as
        // well and the program goes on with its defaults.
        ResourceFolder resources("{broken", "[]");
        EXPECT_TRUE(AppConfig::configs().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("is not a JSON object")));
    }
}

TEST(AppConfigTest, VersionAndBuiltInValues)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(AppConfig::appVersion()).hasMatch());
    EXPECT_EQ(AppConfig::appVersionNumber(), AppConfig::appVersion().section(u'.', 0, 0).toInt());
    // Reads digits up to the first other character, so "23.4" gives 23, and text that does not
    // begin with a digit gives 0.
    EXPECT_EQ(AppConfig::leadingInteger(QStringLiteral("1.0.7")), 1);
    EXPECT_EQ(AppConfig::leadingInteger(QStringLiteral("23.4")), 23);
    EXPECT_EQ(AppConfig::leadingInteger(QStringLiteral("x")), 0);
    EXPECT_EQ(AppConfig::labelID(), QStringLiteral("30000"));
    EXPECT_EQ(AppConfig::filesVaultName(), QStringLiteral("FilesVault"));
    // The vault's key is random and kept in the Secret Service, never in the configuration.
    EXPECT_FALSE(AppConfig::configs().contains(QStringLiteral("Files Vault Key")));
}

TEST(AppConfigTest, FoldersAndEngineFiles)
{
    // The expected paths are built from the environment variable and not from another accessor, so
    // a wrong base folder cannot cancel itself out.
    const QString data = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/com.morvalis.antivirus");
    EXPECT_EQ(AppConfig::appDataURL(), data);
    EXPECT_EQ(AppConfig::avDataURL(), data + QStringLiteral("/AvSupport"));
    EXPECT_EQ(AppConfig::avKeyfile(), data + QStringLiteral("/AvSupport/ENGINE.KEY"));
    EXPECT_EQ(AppConfig::avQuarantineURL(), data + QStringLiteral("/Quarantine"));
    // This check has to follow the accessor calls above, since it shows that none of them made the
    // folder.
    EXPECT_FALSE(QDir(data).exists()) << "reading a location must not create it";
    EXPECT_TRUE(AppConfig::avResources().endsWith(QStringLiteral("/AvSupport")));
    // Stops the test here if the list is too short, because at(1) needs a second entry. The key
    // file's position in the list is fixed, not just its presence.
    ASSERT_GE(AppConfig::avFiles().size(), 2);
    EXPECT_EQ(AppConfig::avFiles().at(1), QStringLiteral("ENGINE.KEY"));
    EXPECT_TRUE(AppConfig::avFiles().contains(QStringLiteral("libscanapi.so")));
}

TEST(AppConfigTest, DeviceIdentifierIsMadeOnceAndKept)
{
    hx::test::LogCapture log;
    // The first call finds nothing stored, so it makes an identifier, logs it and stores it; the
    // second returns the same one without another log entry. The form is 32 digits or capital
    // letters followed by "MAC2", 36 characters in all.
    const QString first = AppConfig::deviceUniqueID();
    const QString second = AppConfig::deviceUniqueID();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Z]{32}MAC2$")).match(first).hasMatch())
        << first.toStdString();
    EXPECT_EQ(log.countOf(QStringLiteral("|AppConfig| Missing device UUID create new: ") + first), 1);
    EXPECT_EQ(AppStorageManager::sharedManager().deviceUUID(), first);
}

TEST(AppConfigTest, DeviceIdentifierStaysTheSameWhenTheKeychainRefusesWrites)
{
    TestEnvironment::secrets().failWrites = true;
    // Without a place to store it the identifier lives in memory, so two calls still agree while
    // the keychain holds nothing.
    const QString first = AppConfig::deviceUniqueID();
    EXPECT_EQ(AppConfig::deviceUniqueID(), first);
    EXPECT_TRUE(AppStorageManager::sharedManager().deviceUUID().isNull());
    // The process keeps its identifier even when the keychain takes writes again later.
    TestEnvironment::secrets().failWrites = false;
    // Puts a different value straight into the keychain. The answer does not change, so the copy
    // in memory goes before the stored one for as long as the process runs.
    AppStorageManager::sharedManager().storeDeviceUUID(QStringLiteral("LATER"));
    EXPECT_EQ(AppConfig::deviceUniqueID(), first);
}

// A keyring that cannot be read (locked, its prompt dismissed) but takes writes must keep the identifier it holds.
TEST(AppConfigTest, AnUnreadableKeyringKeepsTheStoredDeviceIdentifier)
{
    // Stored before reads begin to fail, so there is something that could be overwritten.
    AppStorageManager::sharedManager().storeDeviceUUID(QStringLiteral("STORED"));
    TestEnvironment::secrets().failReads = true;
    // A failed read is not the same as finding nothing. The call hands out a temporary identifier
    // and must not write it, because writes still work here and would replace the stored one.
    const QString forThisRun = AppConfig::deviceUniqueID();
    EXPECT_NE(forThisRun, QStringLiteral("STORED"));
    EXPECT_EQ(AppConfig::deviceUniqueID(), forThisRun);
    TestEnvironment::secrets().failReads = false;
    EXPECT_EQ(AppStorageManager::sharedManager().deviceUUID(), QStringLiteral("STORED"));
}

TEST(AppConfigTest, StoredDeviceIdentifierWins)
{
    AppStorageManager::sharedManager().storeDeviceUUID(QStringLiteral("STORED"));
    EXPECT_EQ(AppConfig::deviceUniqueID(), QStringLiteral("STORED"));
}

// Many threads that find no identifier at the same moment all get the one identifier made, and the keychain keeps it:
// with no Secret Service reachable (every write fails, the identifier lives in memory) and against the real one.
// (The unreachable case runs first: libsecret keeps its bus connection for the life of the process.)
TEST(AppConfigTest, ConcurrentFirstCallsMakeOneDeviceIdentifier)
{
    for (const bool reachable : { false, true }) {
        SCOPED_TRACE(reachable ? "Secret Service running" : "no Secret Service");
        // Each pass has to begin without an identifier. One left in memory by the first pass would
        // be returned in the second, and nothing new would be made or logged.
        TestEnvironment::reset();
        // Declared in this order so that the daemon is destroyed before the bus it is connected
        // to.
        std::unique_ptr<hx::test::PrivateSessionBus> bus;
        std::unique_ptr<hx::test::SecretServiceDaemon> keyring;
        if (reachable) {
            bus = std::make_unique<hx::test::PrivateSessionBus>();
            ASSERT_TRUE(bus->isRunning()) << "dbus-daemon could not be started";
            keyring = std::make_unique<hx::test::SecretServiceDaemon>(*bus);
            ASSERT_TRUE(keyring->isRunning()) << "gnome-keyring-daemon did not come up";
        }
        SecretStore::setInstance(std::make_unique<LibsecretStore>());

        hx::test::LogCapture log;
        constexpr int kThreads = 8;
        // Holds every thread until the last one has arrived, so that the first calls overlap as
        // far as possible. Its count must equal the number of threads, or they would wait forever.
        std::latch ready(kThreads);
        // Sized before the threads start, and each thread writes only its own element, so the
        // results need no lock.
        std::vector<QString> identifiers(kThreads);
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // The index is captured by value because the loop changes it while the threads are
            // already running.
            threads.emplace_back([&ready, &identifiers, i]() {
                ready.arrive_and_wait();
                identifiers[i] = AppConfig::deviceUniqueID();
            });
        }
        for (std::thread& thread : threads)
            thread.join();

        const QString first = identifiers.front();
        EXPECT_FALSE(first.isEmpty());
        for (const QString& identifier : identifiers)
            EXPECT_EQ(identifier, first);
        // Equal results alone could hide identifiers that were made and thrown away; a single log
        // entry shows that only one was made.
        EXPECT_EQ(log.countOf(QStringLiteral("|AppConfig| Missing device UUID create new: ")), 1);
        EXPECT_EQ(AppConfig::deviceUniqueID(), first) << "a later call gets the same";
        // With the service running the keychain holds the shared identifier; without it nothing
        // could be stored, and the threads agreed through memory alone.
        EXPECT_EQ(AppStorageManager::sharedManager().deviceUUID(), reachable ? first : QString());
        // Lets go of the libsecret store while the daemon and the bus still exist; both are
        // destroyed at the end of this pass.
        SecretStore::setInstance(nullptr);
    }
}

namespace {

struct ProbeStart
{
    // What the probe wrote to standard output, without the surrounding white space. Its log comes
    // from standard error.
    QString identifier;
    QString log;
};

// One start of the program in the session the environment names, as far as its device identifier.
ProbeStart startInSession()
{
    // A process of its own is needed because the identifier stays in memory and libsecret keeps
    // its bus connection until the process ends. The probe inherits this process's environment, so
    // bus and display must be set up before the call.
    QProcess probe;
    probe.start(QStringLiteral(HX_DEVICE_IDENTITY_PROBE), {});
    // A probe that hangs, for instance on a prompt nobody answers, is killed after a minute. The
    // result then holds whatever was written so far, and the caller's comparisons report the
    // failure.
    if (!probe.waitForFinished(60000))
        probe.kill();
    return { QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
        QString::fromUtf8(probe.readAllStandardError()) };
}

// Prompts appear only on the test's own display, never on one this test was started from; with none, the keyring's
// prompts are dismissed at once.
class WithoutDisplay
{
public:
    WithoutDisplay() { qunsetenv("DISPLAY"); }
    ~WithoutDisplay()
    {
        // An empty value means there was nothing to restore, so the variable stays unset.
        if (!m_display.isEmpty())
            qputenv("DISPLAY", m_display);
    }

private:
    // Member initializers run before the constructor's body, so the old value is read before the
    // variable is removed.
    const QByteArray m_display = qgetenv("DISPLAY");
};

} // namespace

// Each login begins a new session whose login collection stays locked until the user answers the desktop's prompt:
// a start there reads the stored identifier through that prompt and never makes a new one. Without an answer (no
// prompt could be shown) the identifier of that start serves it alone and the stored one stays.
TEST(AppConfigTest, StartsInNewSessionsOverOneLockedKeyringKeepOneDeviceIdentifier)
{
    using namespace hx::test;
    // Comes first so that it is destroyed last, after all the sessions that depend on a missing
    // display.
    const WithoutDisplay withoutDisplay;
    const QString missing = QStringLiteral("|AppConfig| Missing device UUID create new");
    QString stored;
    {
        // The first session ends with this block. After that only the keyring files on disk carry
        // the identifier over to the sessions below.
        PrivateSessionBus bus;
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
        SecretServiceDaemon keyring(bus);
        ASSERT_TRUE(keyring.isRunning()) << "gnome-keyring-daemon did not come up";
        const ProbeStart first = startInSession();
        stored = first.identifier;
        // An assertion and not an expectation: with an empty or malformed identifier the
        // comparisons of the later sessions would mean nothing.
        ASSERT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Z]{32}MAC2$")).match(stored).hasMatch())
            << first.log.toStdString();
        EXPECT_TRUE(first.log.contains(missing));
    }
    for (int session = 1; session <= 4; ++session) {
        SCOPED_TRACE(session);
        PrivateSessionBus bus;
        ASSERT_TRUE(bus.isRunning());
        SecretServiceDaemon keyring(bus, LoginCollection::Locked);
        ASSERT_TRUE(keyring.isRunning());
        // Must be ready before the probe starts, since the probe's read of the locked collection
        // waits for this answer.
        KeyringPrompt prompt(bus, SecretServiceDaemon::kPassword);
        ASSERT_TRUE(prompt.isRunning()) << "Xvfb did not start";
        const ProbeStart start = startInSession();
        EXPECT_EQ(start.identifier, stored) << start.log.toStdString();
        EXPECT_FALSE(start.log.contains(missing)) << start.log.toStdString();
        // One start costs the user exactly one prompt, however many reads it makes.
        EXPECT_EQ(prompt.answered(), 1);
    }
    {
        PrivateSessionBus bus;
        SecretServiceDaemon keyring(bus, LoginCollection::Locked);
        ASSERT_TRUE(keyring.isRunning());
        // No KeyringPrompt exists in this session and no display is set, so the prompt is
        // dismissed and the read fails. The start gets a different identifier and says in its log
        // that it will not be stored.
        const ProbeStart dismissed = startInSession();
        EXPECT_NE(dismissed.identifier, stored);
        EXPECT_TRUE(dismissed.log.contains(QStringLiteral("kept for this run only"))) << dismissed.log.toStdString();
    }
    PrivateSessionBus bus;
    SecretServiceDaemon keyring(bus, LoginCollection::Locked);
    KeyringPrompt prompt(bus, SecretServiceDaemon::kPassword);
    // Unlocks the same keyring once more after the dismissed start; had that start written its own
    // identifier, it would show up here.
    EXPECT_EQ(startInSession().identifier, stored) << "a dismissed prompt never replaces the stored identifier";
}

// A second keyring besides the login one that stays locked (the user turns its prompt down) holds none of the
// program's items: the identifier is still stored at the first start and found at every later one.
TEST(AppConfigTest, AnotherKeyringLeftLockedNeverCostsTheDeviceIdentifier)
{
    using namespace hx::test;
    const WithoutDisplay withoutDisplay;
    const QString keyrings = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/keyrings");
    {
        // Runs the daemon once so that it creates the login keyring's file. No probe starts in
        // this session, so the copy made below holds no identifier yet.
        PrivateSessionBus bus;
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon could not be started";
        SecretServiceDaemon keyring(bus);
        ASSERT_TRUE(keyring.isRunning()) << "gnome-keyring-daemon did not come up";
    }
    // A keyring of its own name, with the login keyring's password: only the login one is unlocked at start.
    ASSERT_TRUE(QFile::copy(keyrings + QStringLiteral("/login.keyring"), keyrings + QStringLiteral("/other.keyring")));
    const QString missing = QStringLiteral("|AppConfig| Missing device UUID create new");
    QString stored;
    // Session 0 has to make and store the identifier, and sessions 1 and 2 have to find it. Nobody
    // answers a prompt here, so the second keyring stays locked throughout.
    for (int session = 0; session < 3; ++session) {
        SCOPED_TRACE(session);
        PrivateSessionBus bus;
        ASSERT_TRUE(bus.isRunning());
        SecretServiceDaemon keyring(bus);
        ASSERT_TRUE(keyring.isRunning());
        const ProbeStart start = startInSession();
        EXPECT_FALSE(start.log.contains(QStringLiteral("kept for this run only"))) << start.log.toStdString();
        // Ties the log entry to the session number: it must appear in session 0 and must be absent
        // in the other two.
        EXPECT_EQ(start.log.contains(missing), session == 0) << start.log.toStdString();
        if (session == 0)
            stored = start.identifier;
        // Session 0 compares the value with itself; the check gains its meaning in the sessions
        // after it.
        EXPECT_EQ(start.identifier, stored);
    }
    // Three probes that printed nothing would also agree with each other, so the shared value must
    // not be empty.
    EXPECT_FALSE(stored.isEmpty());
}
