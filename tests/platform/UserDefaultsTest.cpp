/*
 * Exercises the settings store through its JSON file on disk: a test writes values, opens a second
 * store on the same path and checks what that one reads. The damage tests put broken bytes, a pipe
 * or a device link where the file belongs, then expect the store to start anyway, keep what is
 * still readable and move or copy the bad file aside under a "corrupt" name. Further tests cover
 * failed writes, parallel updates and reads during a write. Most use a private temporary folder,
 * while two go through the process-wide store, whose values and value check outlive a single test.
 */
#include "platform/UserDefaults.h"
#include "support/DamagedSettings.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <semaphore>
#include <thread>

namespace {

// The "settings" folder does not exist yet, so a store's first write has to create it, and a test
// that plants its own file must call mkpath first. The same dir gives the same path each time,
// which is how the tests reopen a store.
QString freshPath(const QTemporaryDir& dir)
{
    return dir.path() + QStringLiteral("/settings/defaults.json");
}

} // namespace

TEST(UserDefaultsTest, TypedValuesAndNullsSurviveAReopen)
{
    QTemporaryDir dir;
    // Nests a null, a fractional number and an integer inside a list item, so the round trip is
    // checked below the top level too.
    const QVariantMap record { { QStringLiteral("FILE_PATH"), QStringLiteral("/tmp/a") },
        { QStringLiteral("THREAT_NAME"), QVariant() }, { QStringLiteral("TIMESTAMP"), 1700000000.5 },
        { QStringLiteral("ACTION"), 2 } };
    {
        // The inner scope ends this store before the next one is built, so the values checked
        // below have to come from the file.
        UserDefaults defaults(freshPath(dir));
        defaults.setValue(QStringLiteral("bool"), true);
        // 2^40 is 1099511627776, too large for 32 bits, so a store that narrowed integers would
        // fail the check after reopening.
        defaults.setValue(QStringLiteral("int"), qint64(1) << 40);
        defaults.setValue(QStringLiteral("double"), 0.5);
        defaults.setValue(QStringLiteral("string"), QStringLiteral("Grüße"));
        // The explicit length keeps both bytes: without it the leading zero would end the array at
        // once. 0xff is not valid UTF-8 either, so the bytes cannot go into JSON as plain text.
        defaults.setValue(QStringLiteral("data"), QByteArray("\x00\xff", 2));
        defaults.setValue(QStringLiteral("list"), QVariantList { record });
        defaults.setValue(QStringLiteral("null"), QVariant());
    }
    UserDefaults reopened(freshPath(dir));
    // Checks the stored type and not just the value, because QVariant converts freely and a bool
    // that came back as a string could still read as true.
    EXPECT_EQ(reopened.value(QStringLiteral("bool")).typeId(), QMetaType::Bool);
    EXPECT_EQ(reopened.integerValue(QStringLiteral("int")), qint64(1) << 40);
    EXPECT_EQ(reopened.value(QStringLiteral("double")).typeId(), QMetaType::Double);
    EXPECT_EQ(reopened.doubleValue(QStringLiteral("double")), 0.5);
    EXPECT_EQ(reopened.stringValue(QStringLiteral("string")), QStringLiteral("Grüße"));
    EXPECT_EQ(reopened.dataValue(QStringLiteral("data")), QByteArray("\x00\xff", 2));
    const QVariantMap back = reopened.listValue(QStringLiteral("list")).value(0).toMap();
    EXPECT_EQ(back, record);
    // A lookup of a missing key also yields an invalid QVariant, so contains() is what tells a
    // stored null from a lost entry.
    EXPECT_TRUE(back.contains(QStringLiteral("THREAT_NAME")));
    EXPECT_FALSE(back.value(QStringLiteral("THREAT_NAME")).isValid());
    EXPECT_TRUE(reopened.contains(QStringLiteral("null")));
    EXPECT_FALSE(reopened.contains(QStringLiteral("absent")));
    // The second argument is the fallback for a key that is absent, hence true here although
    // nothing was stored.
    EXPECT_TRUE(reopened.boolValue(QStringLiteral("absent"), true));
}

TEST(UserDefaultsTest, GarbageFileIsSetAsideAndNotOverwritten)
{
    QTemporaryDir dir;
    const QString path = freshPath(dir);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Three ways to be unusable as a whole: not JSON, JSON with an array at the top, and an object
    // whose format entry is not the expected one.
    for (const QByteArray& garbage :
        { QByteArray("{not json"), QByteArray("[1,2]"), QByteArray("{\"format\":\"x\"}") }) {
        SCOPED_TRACE(garbage.constData());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(garbage);
        file.close();

        UserDefaults defaults(path);
        // This lookup comes before the check on the path, so the store has had to read the file by
        // then.
        EXPECT_FALSE(defaults.contains(QStringLiteral("k")));
        EXPECT_FALSE(QFile::exists(path)) << "the unreadable file must be moved away";
        const QStringList aside = QDir(QFileInfo(path).absolutePath()).entryList({ QStringLiteral("*.corrupt-*") });
        ASSERT_FALSE(aside.isEmpty());
        defaults.setValue(QStringLiteral("k"), 1);
        // A second store on the same path shows that the new value reached the disk and that the
        // replacement file is readable.
        EXPECT_EQ(UserDefaults(path).integerValue(QStringLiteral("k")), 1);
        // Clears the copies so that the next round cannot pass its isEmpty() check on a leftover
        // from this one.
        for (const QString& name : aside)
            QFile::remove(QFileInfo(path).absolutePath() + u'/' + name);
    }
}

// One value that cannot be read (a disk fault, a hand edit) goes alone, with a log line naming its key: every other
// value stays, a damaged item of a list goes without the others, and the file as it was is kept as a copy. The next
// read finds the file whole again.
TEST(UserDefaultsTest, AValueThatCannotBeReadIsDroppedAlone)
{
    const QVariantMap record { { QStringLiteral("FILE_PATH"), QStringLiteral("/home/u/a.com") } };
    // Covers a bare number, tagged values whose content does not fit the tag, a fault nested
    // inside a dict, an unknown tag, and two tags in one object.
    for (const QByteArray& bad : { QByteArray("5"), QByteArray("{\"real\": \"thirty\"}"),
             QByteArray("{\"int\": \"x\"}"), QByteArray("{\"uint\": -1}"), QByteArray("{\"date\": \"today\"}"),
             QByteArray("{\"data\": \"not base64!\"}"), QByteArray("{\"dict\": {\"a\": 1.5}}"),
             QByteArray("{\"what\": 1}"), QByteArray("{\"int\": \"1\", \"real\": 2.0}") }) {
        SCOPED_TRACE(bad.constData());
        QTemporaryDir dir;
        const QString path = freshPath(dir);
        {
            UserDefaults defaults(path);
            defaults.setValue(QStringLiteral("Autoscan"), true);
            defaults.setValue(QStringLiteral("LanguageCode"), QStringLiteral("de"));
            defaults.setValue(QStringLiteral("Days"), 30.0);
            defaults.setValue(QStringLiteral("Records"), QVariantList { record, record });
            defaults.setValue(QStringLiteral("Moves"), QVariantList { record });
        }
        ASSERT_TRUE(hx::test::damageSetting(path, QStringLiteral("Bad"), bad));
        // Item 0 is good, item 1 is an untagged number and item 2 has an array as its integer. The
        // log must name Moves[1] and Moves[2], the positions in the file, not positions after
        // earlier items were removed.
        ASSERT_TRUE(hx::test::damageSetting(
            path, QStringLiteral("Moves"), "[{\"dict\": {\"FILE_PATH\": \"/x\"}}, 7, {\"int\": []}]"));
        // Taken after both settings are damaged and before the store opens, since the copy set
        // aside is later compared with it byte for byte.
        const QByteArray asWritten = hx::test::readFile(path);

        // The capture has to exist before the store does, or messages logged while the file is
        // read would be missed.
        hx::test::LogCapture log;
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("Bad")));
        EXPECT_TRUE(defaults.wasDropped(QStringLiteral("Bad")));
        EXPECT_TRUE(log.contains(QStringLiteral("\"Bad\" cannot be read")));
        EXPECT_TRUE(log.contains(QStringLiteral("\"Moves[1]\" cannot be read")));
        EXPECT_TRUE(log.contains(QStringLiteral("\"Moves[2]\" cannot be read")));
        EXPECT_TRUE(defaults.boolValue(QStringLiteral("Autoscan")));
        EXPECT_EQ(defaults.stringValue(QStringLiteral("LanguageCode")), QStringLiteral("de"));
        EXPECT_EQ(defaults.doubleValue(QStringLiteral("Days")), 30.0);
        EXPECT_EQ(defaults.listValue(QStringLiteral("Records")), (QVariantList { record, record }));
        EXPECT_EQ(defaults.listValue(QStringLiteral("Moves")),
            (QVariantList { QVariantMap { { QStringLiteral("FILE_PATH"), QStringLiteral("/x") } } }));

        const QDir folder(QFileInfo(path).absolutePath());
        const QStringList aside = folder.entryList({ QStringLiteral("*.corrupt-*") });
        // Several faults in one file still give one copy: "Bad" and two items of "Moves" are
        // dropped here.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(hx::test::readFile(folder.filePath(aside.front())), asWritten);
        // Written again without what could not be read: the next start reads it whole and keeps no further copy.
        hx::test::LogCapture again;
        // Nothing was set since the damage, so a whole file here means that reading it was enough
        // to have it rewritten.
        UserDefaults reopened(path);
        EXPECT_EQ(reopened.listValue(QStringLiteral("Moves")).size(), 1);
        EXPECT_FALSE(reopened.wasDropped(QStringLiteral("Bad")));
        EXPECT_FALSE(again.contains(QStringLiteral("cannot be read")));
        EXPECT_EQ(folder.entryList({ QStringLiteral("*.corrupt-*") }).size(), 1);
        // Writing the key again ends its drop.
        defaults.setValue(QStringLiteral("Bad"), 1);
        EXPECT_FALSE(defaults.wasDropped(QStringLiteral("Bad")));
    }
}

// A value check installed once the process-wide store has read its file applies to what it read; the values it
// refuses go alone, those it mends are kept mended, and later files are checked as they are read.
TEST(UserDefaultsTest, ValueCheckAppliesToTheStoreAlreadyReadAndToLaterReads)
{
    // Stored before a check exists, so the string under "Flag" is accepted now and refused only
    // when the check is installed.
    UserDefaults::standard().setValue(QStringLiteral("Flag"), QStringLiteral("yes"));
    UserDefaults::standard().setValue(QStringLiteral("List"), QVariantList { 1, QStringLiteral("two") });
    UserDefaults::standard().setValue(QStringLiteral("Other"), QStringLiteral("kept"));
    // The check answers in three ways: nullopt refuses the value, a different value replaces it,
    // and the same value keeps it.
    UserDefaults::setValueCheck([](const QString& key, const QVariant& value) -> std::optional<QVariant> {
        if (key == u"Flag" && value.typeId() != QMetaType::Bool)
            return std::nullopt;
        // Cuts { 1, "two" } down to { 1 }. Applied again on a later read it gives { 1 } once more,
        // so mending is stable.
        if (key == u"List")
            return QVariantList { value.toList().front() };
        return value;
    });
    EXPECT_FALSE(UserDefaults::standard().contains(QStringLiteral("Flag")));
    EXPECT_TRUE(UserDefaults::standard().wasDropped(QStringLiteral("Flag")));
    EXPECT_EQ(UserDefaults::standard().listValue(QStringLiteral("List")), QVariantList { 1 });
    EXPECT_EQ(UserDefaults::standard().stringValue(QStringLiteral("Other")), QStringLiteral("kept"));
    const QString path = UserDefaults::standardFilePath();
    // A JSON string that reads without trouble, so it is the check that refuses it and not the
    // parser.
    ASSERT_TRUE(hx::test::damageSetting(path, QStringLiteral("Flag"), "\"no\""));
    UserDefaults reread(path);
    EXPECT_FALSE(reread.contains(QStringLiteral("Flag")));
    EXPECT_EQ(reread.listValue(QStringLiteral("List")), QVariantList { 1 });
    // Two copies for two drops of "Flag": one when the check was installed, one when the damaged
    // file was read again.
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList({ QStringLiteral("*.corrupt-*") }).size(), 2);
    // The check is static and shared by all stores, so leaving it in place would affect tests that
    // run later in this process.
    UserDefaults::setValueCheck(nullptr);
}

// A pipe or an endless device in the settings file's place neither blocks the start nor eats memory: it is set aside.
TEST(UserDefaultsTest, PipeOrDeviceInPlaceOfTheFileIsSetAsideUnread)
{
    QTemporaryDir dir;
    const QString path = freshPath(dir);
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    for (const char* kind : { "fifo", "link to /dev/zero" }) {
        SCOPED_TRACE(kind);
        if (kind[0] == 'f')
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        else
            ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0);
        // Opening a pipe for reading normally blocks until a writer appears, and /dev/zero never
        // reaches an end, so a plain open and read would hang or grow without limit here.
        UserDefaults defaults(path);
        EXPECT_FALSE(defaults.contains(QStringLiteral("k")));
        struct stat info;
        // lstat looks at the name itself without following a link, so failure means that the link
        // or pipe is gone from this path.
        EXPECT_NE(::lstat(native.constData(), &info), 0) << "moved aside";
        defaults.setValue(QStringLiteral("k"), 1);
        EXPECT_EQ(UserDefaults(path).integerValue(QStringLiteral("k")), 1);
        // The path now holds the regular file just written. It must go, because mkfifo and symlink
        // fail on an existing name.
        ASSERT_TRUE(QFile::remove(path));
    }
}

TEST(UserDefaultsTest, FailedWriteKeepsThePreviousValue)
{
    QTemporaryDir dir;
    const QString path = freshPath(dir);
    UserDefaults defaults(path);
    ASSERT_TRUE(defaults.setValue(QStringLiteral("k"), 1));
    // A folder where the file should be makes every write fail, also for root.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_FALSE(defaults.setValue(QStringLiteral("k"), 2));
    // The value in memory must not run ahead of the disk: after the failed write of 2 it still
    // reads 1.
    EXPECT_EQ(defaults.integerValue(QStringLiteral("k")), 1);
}

TEST(UserDefaultsTest, ConcurrentListUpdatesLoseNothing)
{
    QTemporaryDir dir;
    UserDefaults defaults(freshPath(dir));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run; the store is
        // shared by reference on purpose.
        threads.emplace_back([&defaults, t]() {
            for (int i = 0; i < 25; ++i) {
                // Reading and appending happen inside one update() call. With a separate read and
                // setValue, two threads could start from the same list and one append would be
                // lost.
                defaults.update(QStringLiteral("list"), [&](const QVariant& current) {
                    QVariantList list = current.toList();
                    // Gives each append its own number, from 0 to 324 (thread 3, round 24). The
                    // first call finds no value, and toList() then yields an empty list.
                    list.append(t * 100 + i);
                    return QVariant(list);
                });
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // 4 threads times 25 appends make 100 entries, expected in memory and, below, in the file.
    EXPECT_EQ(defaults.listValue(QStringLiteral("list")).size(), 100);
    EXPECT_EQ(UserDefaults(freshPath(dir)).listValue(QStringLiteral("list")).size(), 100);
}

TEST(UserDefaultsTest, ReadersDoNotWaitForAWriteInProgress)
{
    QTemporaryDir dir;
    UserDefaults defaults(freshPath(dir));
    defaults.setValue(QStringLiteral("LanguageCode"), QStringLiteral("de"));
    // The two semaphores fix the order: the writer signals from inside its callback and then waits
    // there, the main thread reads, and only then lets the writer go on.
    std::binary_semaphore writing { 0 };
    std::binary_semaphore finish { 0 };
    std::thread writer([&] {
        defaults.update(QStringLiteral("count"), [&](const QVariant& current) {
            writing.release();
            finish.acquire();
            // An absent count converts to 0, so the stored result is 1.
            return QVariant(current.toLongLong() + 1);
        });
    });
    writing.acquire();
    // The write is held open; a reader on another thread still gets its answer, and sees the previous values.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("LanguageCode")), QStringLiteral("de"));
    // The new value stays invisible until the callback has returned and the update is complete.
    EXPECT_FALSE(defaults.contains(QStringLiteral("count")));
    // Must come before join(), as the writer is still waiting in its callback. A store that made
    // readers wait would never get this far, and the test would hang instead of failing.
    finish.release();
    writer.join();
    EXPECT_EQ(defaults.integerValue(QStringLiteral("count")), 1);
}

TEST(UserDefaultsTest, StandardStoreLivesInTheConfigFolder)
{
    UserDefaults::standard().setValue(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_TRUE(UserDefaults::standardFilePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
    EXPECT_TRUE(UserDefaults::standardFilePath().endsWith(QStringLiteral("/com.morvalis.antivirus/defaults.json")));
    EXPECT_TRUE(QFile::exists(UserDefaults::standardFilePath()));
    // The inner QFileInfo finds the folder that holds the file, the outer one reads that folder's
    // permissions.
    const auto permissions = QFileInfo(QFileInfo(UserDefaults::standardFilePath()).absolutePath()).permissions();
    EXPECT_FALSE(permissions & (QFile::ReadOther | QFile::ReadGroup));
}
