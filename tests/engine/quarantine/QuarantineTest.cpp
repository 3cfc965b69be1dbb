/*
 * Drives quarantine, restore and deletion on real files, from the choice of a copy's name up to
 * the stored quarantine list. Test files live in a temporary folder per test, while the copies and
 * the list live in the application's own quarantine folder and storage. Most tests make a record
 * with threatFor, pass it to the quarantine helper and then compare three things: the original,
 * the scrambled copy and the list. Crash tests fork a child that dies at a chosen moment, and the
 * parent inspects what is left on disk. Removal failures are injected through a replacement of
 * unlinkat, which must be armed just before the action it should disturb.
 */
#include "engine/quarantine/AntivirusUtils.h"
#include "engine/quarantine/QuarantineName.h"
#include "engine/quarantine/ScrambledMove.h"
#include "engine/quarantine/ThreatFileActions.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/Scrambler.h"
#include "platform/NoLinkPath.h"
#include "platform/PathText.h"
#include "platform/UserDefaults.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

using hx::test::TestEnvironment;

namespace {

// What happens the next time this process removes an entry named g_unlinkVictim (a name within its folder): the
// removal fails (once), or the process dies at that moment.
enum class UnlinkFault
{
    Fail,
    Kill
};
// Atomic because the removal may run on another thread than the test that arms it. It holds a bare
// pointer, so the name must outlive the action; the tests use string literals.
std::atomic<const char*> g_unlinkVictim { nullptr };
std::atomic<UnlinkFault> g_unlinkFault { UnlinkFault::Fail };

} // namespace

// Every removal by name within a folder in this test program passes through here; only the victim's is disturbed.
extern "C" int unlinkat(int folder, const char* name, int flags)
{
    // Loaded once, so the null check and the comparison see the same pointer even if another
    // thread disarms it in between.
    const char* victim = g_unlinkVictim.load();
    if (victim && std::strcmp(name, victim) == 0) {
        if (g_unlinkFault.load() == UnlinkFault::Kill)
            ::raise(SIGKILL);
        // Disarmed before the failure is returned, so only one removal fails. The copy can carry
        // the same name in the quarantine folder, and its clean-up afterwards has to succeed.
        g_unlinkVictim = nullptr;
        errno = EPERM;
        return -1;
    }
    // This function takes the place of the C library's wrapper, so it goes to the kernel directly;
    // calling unlinkat here would call itself.
    return int(::syscall(SYS_unlinkat, folder, name, flags));
}

namespace {

// Replaces any earlier content. A failed assertion leaves only this helper, not the calling test,
// and the mode 0644 is still reduced by the process umask.
void writeFile(const QByteArray& path, const QByteArray& content)
{
    const int fd = ::open(path.constData(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
}

// An unreadable file and an empty one both give an empty array, so callers compare with non-empty
// content or check existence separately.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Looks at the entry itself and not at what it points to, so a dangling link counts as existing.
bool exists(const QByteArray& path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

// A record as a scan makes it, with what it saw of the file.
QVariantMap threatFor(const QByteArray& path)
{
    QVariantMap record { { ThreatRecord::ACTION, QStringLiteral("None") },
        { ThreatRecord::ACTION_RESULT, QStringLiteral("None") },
        { ThreatRecord::THREAT_NAME, QStringLiteral("Eicar-Test-Signature") } };
    // The path has to be in the record first, since capturing the identity gets only the record to
    // find the file by.
    ThreatRecord::setFilePath(record, path);
    ThreatRecord::captureFileIdentity(record);
    return record;
}

// One entry of a folder opened by path, for the move's own tests.
struct OpenPlace
{
    // Owns the folder's descriptor and closes it when the struct goes away.
    UniqueFd folder;
    QByteArray name;
    // The returned place only borrows the descriptor, so this struct must outlive its use. In a
    // call such as move(placeOf(a).place(), ...) the temporary lives until the whole expression
    // ends, which covers the move.
    ScrambledMove::Place place() const { return { folder.get(), name }; }
};

// Opens only the folder; the entry itself need not exist, which is what makes this usable for a
// target. The folder must be there beforehand.
OpenPlace placeOf(const QByteArray& path)
{
    OpenPlace open;
    QByteArray folder;
    NoLinkPath::split(path, &folder, &open.name);
    open.folder = NoLinkPath::openFolder(folder);
    return open;
}

// Runs one quarantine and waits for its completion on the main queue.
std::pair<QVariantMap, QString> quarantine(const QVariantMap& record)
{
    // The answer comes through the callback, not on return. If it does not arrive in time, the
    // test is marked failed and an empty pair is returned, so callers never read an empty
    // optional.
    std::optional<std::pair<QVariantMap, QString>> outcome;
    AntivirusUtils().quarantineThreat(
        record, [&outcome](const QVariantMap& result, const QString& message) { outcome.emplace(result, message); });
    EXPECT_TRUE(TestEnvironment::waitFor([&outcome] { return outcome.has_value(); }));
    return outcome.value_or(std::pair<QVariantMap, QString>());
}

class QuarantineTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works with an invalid
    // folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // Joins raw bytes, so a test can ask for a name that is not valid UTF-8.
    QByteArray path(const char* name) const { return QFile::encodeName(m_dir.path()) + '/' + name; }
    QTemporaryDir m_dir;
};

TEST_F(QuarantineTest, NamingRule)
{
    const QString folder = m_dir.path() + u'/';
    AntivirusUtils utils;
    // A free name comes back unchanged; nothing is created by asking.
    EXPECT_EQ(utils.checkDoesFileExistsAndMakeNewURLIfNeed(folder + QStringLiteral("report.pdf")),
        folder + QStringLiteral("report.pdf"));
    const struct
    {
        // Slots not filled by a row are null and skipped when the files are created.
        const char* existing[3];
        const char* asked;
        const char* expected;
    } cases[] = {
        { { "report.pdf" }, "report.pdf", "report (copy).pdf" },
        { { "report.pdf", "report (copy).pdf" }, "report.pdf", "report (copy) (copy).pdf" },
        { { "a.txt.b.txt" }, "a.txt.b.txt", "a.b (copy).txt" }, // every ".txt" goes before " (copy)" is added
        { { "README" }, "README", "README (copy)" },
        { { "README", "README (copy)" }, "README", "README (copy) (copy)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        // Each row starts from an empty folder; otherwise "report.pdf" left by one row would count
        // as taken in the next.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        for (const char* name : c.existing) {
            if (name)
                writeFile(path(name), "x");
        }
        // The mark is added again until the name is free: with "report.pdf" and "report
        // (copy).pdf" taken, the answer is "report (copy) (copy).pdf", not a numbered name.
        EXPECT_EQ(utils.checkDoesFileExistsAndMakeNewURLIfNeed(folder + QString::fromLatin1(c.asked)),
            folder + QString::fromLatin1(c.expected));
    }
}

// No name, however long or odd, keeps a file out of quarantine: every candidate fits NAME_MAX, keeps its extension
// and stays distinct from the others.
TEST_F(QuarantineTest, NamesAlwaysFitNameMax)
{
    // At 300 bytes this is over the limit of 255 for a name, so it serves only as input to the
    // naming function and is never created on disk.
    const QByteArray longStem(300, 'a');
    const QByteArray notUtf8(250, '\xe9'); // each byte becomes a three-byte replacement character
    const QByteArray multiByte = QStringLiteral("\u00e9").toUtf8().repeated(127) + ".txt"; // 258 bytes
    const struct
    {
        const char* label;
        QByteArray name;
        // An empty value asks nothing of the ending, because every name ends with an empty string.
        // The overlong extension is such a case: it cannot be kept whole.
        QByteArray extension;
    } cases[] = {
        { "long", longStem + ".pdf", ".pdf" },
        { "255 bytes", QByteArray(251, 'b') + ".pdf", ".pdf" },
        { "not UTF-8", notUtf8 + ".exe", ".exe" },
        { "multi-byte", multiByte, ".txt" },
        { "no extension", longStem, QByteArray() },
        { "long extension", "x." + longStem, QByteArray() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QSet<QByteArray> seen;
        for (const int copies : { 0, 1, 2, 8, 9, 1000 }) {
            const QByteArray name = QuarantineName::candidate(c.name, copies);
            EXPECT_LE(name.size(), NAME_MAX);
            // Shortening must not cut through a character: the multi-byte case has to lose at
            // least 3 of its 258 bytes, while each of its accented letters takes two.
            EXPECT_TRUE(PathText::isValidUtf8(name));
            EXPECT_TRUE(name.endsWith(c.extension));
            // Cutting a long name after the copy mark was added would give the same result for
            // different counts, which this set would reveal.
            EXPECT_FALSE(seen.contains(name)) << copies;
            seen.insert(name);
        }
    }

    // Two files with the longest possible name go into quarantine side by side.
    const QByteArray name = QByteArray(251, 'c') + ".com";
    QDir().mkpath(m_dir.path() + QStringLiteral("/a"));
    QDir().mkpath(m_dir.path() + QStringLiteral("/b"));
    for (const char* folder : { "a/", "b/" }) {
        const QByteArray source = path(folder) + name;
        writeFile(source, "payload");
        const auto [record, message] = quarantine(threatFor(source));
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
        EXPECT_FALSE(exists(source));
        // Only the second file needs the mark. The name already has 251 + 4 = 255 bytes and "
        // (copy).com" takes 11, so at most 244 bytes of the stem can remain.
        EXPECT_TRUE(record.value(ThreatRecord::QURANTINED_FILE_PATH).toString().endsWith(QStringLiteral(" (copy).com"))
            || folder[0] == 'a');
    }
    EXPECT_EQ(AppStorageManager::sharedManager().qurantinedThreats().size(), 2);
}

TEST_F(QuarantineTest, QuarantinesSameNamesAndListsThem)
{
    QDir().mkpath(m_dir.path() + QStringLiteral("/a"));
    QDir().mkpath(m_dir.path() + QStringLiteral("/b"));
    writeFile(path("a/eicar.com"), "first");
    writeFile(path("b/eicar.com"), "second");

    // The order matters: the first file gets the plain name and the second has to step aside.
    const auto [first, firstMessage] = quarantine(threatFor(path("a/eicar.com")));
    const auto [second, secondMessage] = quarantine(threatFor(path("b/eicar.com")));
    EXPECT_TRUE(firstMessage.isEmpty());
    EXPECT_TRUE(secondMessage.isEmpty());
    EXPECT_EQ(first.value(ThreatRecord::ACTION_RESULT), QStringLiteral("Done"));
    // From here on this variable hides the helper function of the same name, so any further call
    // of the helper has to go above this line.
    const QString quarantine = AppConfig::avQuarantineURL();
    EXPECT_EQ(first.value(ThreatRecord::QURANTINED_FILE_PATH).toString(), quarantine + QStringLiteral("/eicar.com"));
    EXPECT_EQ(
        second.value(ThreatRecord::QURANTINED_FILE_PATH).toString(), quarantine + QStringLiteral("/eicar (copy).com"));
    EXPECT_FALSE(exists(path("a/eicar.com")));
    EXPECT_FALSE(exists(path("b/eicar.com")));
    // The same XOR scrambles and unscrambles, so the expected bytes on disk are computed by
    // applying it to the plain text.
    EXPECT_EQ(readFile(quarantine + QStringLiteral("/eicar (copy).com")), Scrambler::dataXOR("second"));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(quarantine + QStringLiteral("/eicar.com")).constData(), &info), 0);
    // The source was created as 0644, but a copy is readable and writable by its owner only,
    // whatever the original allowed.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    const QVariantList listed = AppStorageManager::sharedManager().qurantinedThreats();
    ASSERT_EQ(listed.size(), 2);
    // New records go to the end of the list, so the second quarantine is at index 1.
    EXPECT_EQ(
        listed[1].toMap().value(ThreatRecord::QURANTINED_FILE_PATH), second.value(ThreatRecord::QURANTINED_FILE_PATH));
}

TEST_F(QuarantineTest, UnreadableOrSpecialFilesStayWhereTheyAre)
{
    const QByteArray fifo = path("pipe");
    // Opening a pipe for reading normally blocks until a writer appears. None ever does here, so a
    // quarantine that simply opened it would never complete.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    const QByteArray link = path("link");
    writeFile(path("target"), "x");
    ASSERT_EQ(::symlink(path("target").constData(), link.constData()), 0);
    for (const QByteArray& source : { path("missing"), fifo, link }) {
        SCOPED_TRACE(source.constData());
        const auto [result, message] = quarantine(threatFor(source));
        EXPECT_TRUE(message.startsWith(QStringLiteral("Quarantine Threat: Failed for:")));
        // A file that was turned down keeps the result it came with. "Failed" is a different
        // outcome, for an original that could not be removed after copying.
        EXPECT_EQ(result.value(ThreatRecord::ACTION_RESULT), QStringLiteral("None"));
        EXPECT_FALSE(result.contains(ThreatRecord::QURANTINED_FILE_PATH));
    }
    EXPECT_TRUE(exists(fifo));
    // The link itself must remain, which the check can tell because it does not follow links.
    EXPECT_TRUE(exists(link));
    EXPECT_TRUE(AppStorageManager::sharedManager().qurantinedThreats().isEmpty());
}

TEST_F(QuarantineTest, NonUtf8NameIsQuarantinedByItsBytes)
{
    const QByteArray source = path("inv\xe9lide.com");
    writeFile(source, "payload");
    const QVariantMap record = threatFor(source);
    // The lone byte 0xE9 followed by "l" is not valid UTF-8, so a path kept only as ordinary text
    // would lose it. The record must give back the exact bytes.
    EXPECT_EQ(ThreatRecord::filePathBytes(record), source);
    const auto [result, message] = quarantine(record);
    EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    EXPECT_FALSE(exists(source));
    const QString target = result.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
    EXPECT_EQ(readFile(target), Scrambler::dataXOR("payload"));
    // The listed record still names the original file exactly, for a later restore.
    const QVariantMap listed = AppStorageManager::sharedManager().qurantinedThreats().value(0).toMap();
    EXPECT_EQ(ThreatRecord::filePathBytes(listed), source);
}

TEST_F(QuarantineTest, RestoreActsOnlyOnQuarantinedCopiesAndNeverOverwrites)
{
    const QByteArray source = path("doc.txt");
    writeFile(source, "original");
    const auto [record, message] = quarantine(threatFor(source));
    ASSERT_TRUE(message.isEmpty());

    // A file now in its place stays: the restore is refused, or the restored file takes the naming rule's next name.
    writeFile(source, "a new file in its place");
    // Without a clash option, an occupied place means refusal, and the record stays listed so that
    // the restore can be tried again.
    EXPECT_EQ(ThreatFileActions::restore(record).status, ThreatFileActions::Status::Refused);
    EXPECT_EQ(AppStorageManager::sharedManager().qurantinedThreats().size(), 1);
    const ThreatFileActions::Outcome restored
        = ThreatFileActions::restore(record, ThreatFileActions::OnClash::TakeFreeName);
    ASSERT_TRUE(restored.ok()) << restored.reason.toStdString();
    EXPECT_EQ(readFile(QString::fromUtf8(source)), QByteArray("a new file in its place"));
    // The outcome's record names where the file really went, which differs from the path it was
    // quarantined from.
    EXPECT_EQ(ThreatRecord::filePathBytes(restored.record), path("doc (copy).txt"));
    EXPECT_EQ(readFile(QString::fromUtf8(path("doc (copy).txt"))), QByteArray("original"));
    EXPECT_FALSE(exists(QFile::encodeName(record.value(ThreatRecord::QURANTINED_FILE_PATH).toString())));
    EXPECT_TRUE(AppStorageManager::sharedManager().qurantinedThreats().isEmpty());

    // A record that names a file outside the quarantine folder is refused, by restore and by delete.
    writeFile(path("victim"), "keep");
    // The second path begins with the quarantine folder's text but leads out of it, the third
    // names the folder's parent, and the last is empty. A plain prefix comparison would accept two
    // of them.
    for (const QString& copy :
        QStringList { QString::fromUtf8(path("victim")), AppConfig::avQuarantineURL() + QStringLiteral("/../victim"),
            AppConfig::avQuarantineURL() + QStringLiteral("/.."), QString() }) {
        SCOPED_TRACE(copy.toStdString());
        // The place to restore to is free, so a wrongly accepted copy would appear as "restored";
        // its absence at the end shows that nothing was written.
        QVariantMap forged = threatFor(path("restored"));
        forged.insert(ThreatRecord::QURANTINED_FILE_PATH, copy);
        EXPECT_EQ(ThreatFileActions::restore(forged).status, ThreatFileActions::Status::Refused);
        EXPECT_EQ(ThreatFileActions::deleteCopy(forged).status, ThreatFileActions::Status::Refused);
    }
    EXPECT_TRUE(exists(path("victim")));
    EXPECT_FALSE(exists(path("restored")));
}

// A restored file is the file that was quarantined: its permission bits (never set-user or set-group ones: the file
// now belongs to this user) and its modification time come back. A record stored before they were kept restores as it
// always did, owner-only.
TEST_F(QuarantineTest, RestoreGivesBackModeAndModificationTime)
{
    // The nanosecond part is not zero, so a restore that kept only whole seconds would be noticed.
    const struct timespec modified
    {
        1000000000, 123456789
    };
    const struct
    {
        const char* name;
        mode_t mode;
        mode_t restored;
        // False marks the row whose stored record has its mode taken out before the restore,
        // imitating an older entry.
        bool recordKeepsMode;
    } cases[] = {
        { "script.sh", 0755, 0755, true },
        { "notes.txt", 0644, 0644, true },
        { "group.txt", 0640, 0640, true },
        { "tool", 04755, 0755, true },
        { "older-record.txt", 0644, 0600, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray source = path(c.name);
        writeFile(source, "content");
        // Set explicitly, since the umask can take bits away when the file is created and the
        // set-user bit is wanted in one row.
        ASSERT_EQ(::chmod(source.constData(), c.mode), 0);
        const struct timespec times[2] = { modified, modified };
        // Done after the content is written, because writing moves the modification time.
        ASSERT_EQ(::utimensat(AT_FDCWD, source.constData(), times, 0), 0);
        // The record is made only now, so it captures the file with its final mode and time.
        const ThreatFileActions::Outcome quarantined = ThreatFileActions::quarantine(threatFor(source));
        ASSERT_TRUE(quarantined.ok()) << quarantined.reason.toStdString();
        if (!c.recordKeepsMode) {
            // The newest record is last, so this takes out the one just added. The list is written
            // back whole, and the earlier records stay as they are.
            QVariantList records = AppStorageManager::sharedManager().qurantinedThreats();
            QVariantMap stored = records.takeLast().toMap();
            stored.remove(ThreatRecord::FILE_MODE);
            records.append(stored);
            AppStorageManager::sharedManager().storeQurantinedThreats(records);
        }

        // The record passed in is not altered along with the stored one, so the rows together show
        // that the stored record decides which mode comes back.
        const ThreatFileActions::Outcome restored = ThreatFileActions::restore(quarantined.record);
        ASSERT_TRUE(restored.ok()) << restored.reason.toStdString();
        EXPECT_EQ(readFile(QString::fromUtf8(source)), QByteArray("content"));
        struct stat info
        {
        };
        ASSERT_EQ(::stat(source.constData(), &info), 0);
        // The mask includes the set-user and set-group bits, so 04755 coming back as 04755 would
        // fail against the expected 0755.
        EXPECT_EQ(info.st_mode & 07777, c.restored);
        // This checks both directions: a record with its mode brings the old time back, and the
        // stripped one must not.
        EXPECT_EQ(
            info.st_mtim.tv_sec == modified.tv_sec && info.st_mtim.tv_nsec == modified.tv_nsec, c.recordKeepsMode);
    }
}

TEST_F(QuarantineTest, DeleteCopyDropsItsRecordAlsoWhenTheCopyIsGone)
{
    writeFile(path("one.com"), "1");
    writeFile(path("two.com"), "2");
    const auto [first, firstMessage] = quarantine(threatFor(path("one.com")));
    const auto [second, secondMessage] = quarantine(threatFor(path("two.com")));
    ASSERT_TRUE(firstMessage.isEmpty() && secondMessage.isEmpty());
    const QByteArray secondCopy = QFile::encodeName(second.value(ThreatRecord::QURANTINED_FILE_PATH).toString());
    ASSERT_EQ(::unlink(secondCopy.constData()), 0); // removed by hand
    EXPECT_TRUE(ThreatFileActions::deleteCopy(first).ok());
    // A copy that is already gone counts as deleted; otherwise its record could never leave the
    // list.
    EXPECT_TRUE(ThreatFileActions::deleteCopy(second).ok());
    EXPECT_FALSE(exists(QFile::encodeName(first.value(ThreatRecord::QURANTINED_FILE_PATH).toString())));
    EXPECT_TRUE(AppStorageManager::sharedManager().qurantinedThreats().isEmpty());
}

TEST_F(QuarantineTest, LargeSparseFileIsStreamed)
{
    const QByteArray source = path("big.iso");
    // One GiB plus 12345 bytes, so the size is no round multiple of a block and the last read is a
    // partial one.
    const qint64 size = (qint64(1) << 30) + 12345;
    const int fd = ::open(source.constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Extending the file leaves a hole, so the source takes hardly any disk space. Only the last
    // three bytes are written, to prove that the end arrives.
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ASSERT_EQ(::pwrite(fd, "END", 3, size - 3), 3);
    ::close(fd);
    const QString target = AppConfig::avQuarantineURL() + QStringLiteral("/big.iso");

    // In a child, so that its peak memory is its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The folder must exist before placeOf opens it, because the bare move neither goes
        // through the quarantine action nor adds a record.
        QDir().mkpath(AppConfig::avQuarantineURL());
        const bool moved
            = ScrambledMove::move(placeOf(source).place(), placeOf(QFile::encodeName(target)).place()).ok();
        ::_exit(moved ? 0 : 1);
    }
    int status = 0;
    struct rusage usage
    {
    };
    // Waiting this way returns the resource usage of exactly this child, with the peak memory in
    // KiB on Linux.
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The limit is 256 MiB, a quarter of the file's size, so holding the whole file in memory
    // would exceed it.
    EXPECT_LT(usage.ru_maxrss, 256 * 1024) << "peak memory in KiB";
    EXPECT_FALSE(exists(source));
    EXPECT_EQ(QFileInfo(target).size(), size);
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    ASSERT_TRUE(copy.seek(size - 3));
    EXPECT_EQ(Scrambler::dataXOR(copy.read(3)), QByteArray("END"));
    copy.remove();
}

// Whatever moment the process dies at, the file survives: as the original, as a complete copy, or both.
TEST_F(QuarantineTest, KilledMoveNeverLosesTheFile)
{
    QByteArray content(8 << 20, Qt::Uninitialized);
    // The first term repeats every 256 bytes; the second shifts the pattern by one for each
    // 4096-byte block, so a lost block or one swapped with its neighbour changes the comparison.
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 4096);
    QDir().mkpath(AppConfig::avQuarantineURL());
    const QByteArray target = QFile::encodeName(AppConfig::avQuarantineURL()) + "/victim.bin";

    // Run after each death. Either side may be missing, but not both, and the final name may
    // appear only on a complete copy. The target is removed at the end so that the next round
    // finds its name free.
    const auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        const bool original = exists(path("victim.bin")) && readFile(QString::fromUtf8(path("victim.bin"))) == content;
        const bool copy = exists(target) && Scrambler::dataXOR(readFile(QString::fromUtf8(target))) == content;
        EXPECT_TRUE(original || copy);
        if (exists(target) && !copy)
            ADD_FAILURE() << "an incomplete copy carries the final name";
        ::unlink(target.constData());
    };

    // At each step boundary.
    for (int stop = 0; stop < 3; ++stop) {
        // Written anew each round, since a move that got far enough has removed the original.
        writeFile(path("victim.bin"), content);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ScrambledMove::move(placeOf(path("victim.bin")).place(), placeOf(target).place(), std::nullopt,
                [stop](ScrambledMove::Step step) {
                    // The step values 0, 1 and 2 match the loop counter, so each round dies at one
                    // step.
                    if (int(step) == stop)
                        ::raise(SIGKILL);
                });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // Ending by signal proves that the step was reached; a child that never got there would
        // exit normally.
        EXPECT_TRUE(WIFSIGNALED(status));
        check(std::to_string(stop).c_str());
    }
    // And at moments inside the copy.
    for (const int delayUs : { 0, 200, 1000, 3000, 10000, 30000 }) {
        writeFile(path("victim.bin"), content);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ScrambledMove::move(placeOf(path("victim.bin")).place(), placeOf(target).place());
            ::_exit(0);
        }
        ::usleep(useconds_t(delayUs));
        ::kill(child, SIGKILL);
        int status = 0;
        // How the child ended is not checked here, because a quick move may finish before the
        // signal. Until this wait the child's process id stays reserved, so the kill cannot hit
        // another process.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        check(("after " + std::to_string(delayUs) + " us").c_str());
    }
}

// The quarantine list names the copy before the original goes: a process that dies in between leaves the file in the
// list (and in place), and an original that cannot be removed leaves nothing listed and no copy behind.
TEST_F(QuarantineTest, CopyIsListedBeforeTheOriginalIsRemoved)
{
    const QByteArray source = path("listed.com");
    writeFile(source, "payload");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, so only the child's memory is armed and the parent can still remove
        // files with this name.
        g_unlinkFault = UnlinkFault::Kill;
        g_unlinkVictim = "listed.com";
        AntivirusUtils().quarantineThreat(threatFor(source), {});
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    // The child died on entering the removal, before the kernel was asked, so the original must
    // still be there.
    EXPECT_TRUE(exists(source));
    UserDefaults::resetStandard(); // the child's list, from disk
    const QVariantList listed = AppStorageManager::sharedManager().qurantinedThreats();
    ASSERT_EQ(listed.size(), 1);
    const QVariantMap entry = listed[0].toMap();
    EXPECT_EQ(ThreatRecord::filePathBytes(entry), source);
    // The listed entry already says "Done" although the original is still in place, because it is
    // stored before the removal.
    EXPECT_EQ(entry.value(ThreatRecord::ACTION_RESULT), QStringLiteral("Done"));
    EXPECT_EQ(Scrambler::dataXOR(readFile(entry.value(ThreatRecord::QURANTINED_FILE_PATH).toString())),
        QByteArray("payload"));

    AppStorageManager::sharedManager().removeQurantinedThreats();
    // The list and the folder are emptied so that the second half starts clean and its final
    // checks see only its own leftovers.
    ASSERT_EQ(::unlink(QFile::encodeName(entry.value(ThreatRecord::QURANTINED_FILE_PATH).toString()).constData()), 0);
    g_unlinkFault = UnlinkFault::Fail;
    g_unlinkVictim = "listed.com";
    const auto [result, message] = quarantine(threatFor(source));
    // The copy was written but the original could not go, so the result is "Failed" and the copy
    // and its record are taken back.
    EXPECT_EQ(result.value(ThreatRecord::ACTION_RESULT), QStringLiteral("Failed"));
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("Quarantine Threat: Removing Threat file from original location FAILED")))
        << message.toStdString();
    EXPECT_TRUE(exists(source));
    EXPECT_TRUE(AppStorageManager::sharedManager().qurantinedThreats().isEmpty());
    // Hidden entries are included, so a leftover with a leading dot would be found too.
    EXPECT_TRUE(QDir(AppConfig::avQuarantineURL()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// Each log line of a quarantine says what was done: a quarantine that succeeded says that its copy was written and
// the original removed; one whose original could not be removed (its copy then removed again) never says that its
// copy was written to the vault.
TEST_F(QuarantineTest, EachLogLineOfAQuarantineSaysWhatWasDone)
{
    const QString written = QStringLiteral("Quarantine Threat: Write to vault success for:");
    const QString removed = QStringLiteral("Quarantine Threat: Removed Threat file from original location for:");
    {
        writeFile(path("moved.com"), "payload");
        // Lives only within this block, so the lines of the successful quarantine are not counted
        // in the second capture.
        hx::test::LogCapture log;
        const auto [result, message] = quarantine(threatFor(path("moved.com")));
        ASSERT_EQ(result.value(ThreatRecord::ACTION_RESULT), QStringLiteral("Done"));
        EXPECT_EQ(log.countOf(written), 1);
        EXPECT_EQ(log.countOf(removed), 1);
    }
    writeFile(path("kept.com"), "payload");
    hx::test::LogCapture log;
    g_unlinkFault = UnlinkFault::Fail;
    g_unlinkVictim = "kept.com";
    const auto [result, message] = quarantine(threatFor(path("kept.com")));
    ASSERT_EQ(result.value(ThreatRecord::ACTION_RESULT), QStringLiteral("Failed"));
    // The copy was written for a moment here, so the success line may be logged only once the
    // removal has worked too.
    EXPECT_EQ(log.countOf(written), 0);
    EXPECT_EQ(log.countOf(removed), 0);
    EXPECT_EQ(log.countOf(QStringLiteral("Removing Threat file from original location FAILED")), 1);
}

TEST_F(QuarantineTest, DeletesOnlyQuarantinedCopiesAndNeverThroughALink)
{
    const QString quarantine = AppConfig::avQuarantineURL();
    // Creates the quarantine folder itself as well, which the rows below write into.
    ASSERT_TRUE(QDir().mkpath(quarantine + QStringLiteral("/folder")));
    const QByteArray outside = path("outside.bin");
    writeFile(outside, "keep me");
    const QString viaLink = QString::fromUtf8(path("quarantine-link"));
    ASSERT_TRUE(QFile::link(quarantine, viaLink));
    // What stands at the path before the deletion is tried. Nothing is created for a missing
    // entry, and the folder already exists by then.
    enum class Entry
    {
        File,
        Missing,
        LinkToOutside,
        Folder
    };
    struct Case
    {
        const char* name;
        QString path;
        Entry entry;
        // The expected answer, not whether something was removed: a copy that is already gone
        // answers true.
        bool deleted;
    };
    const Case cases[] = {
        { "copy in the quarantine folder", quarantine + QStringLiteral("/copy.bin"), Entry::File, true },
        { "copy already gone", quarantine + QStringLiteral("/gone.bin"), Entry::Missing, true },
        { "link in the quarantine folder", quarantine + QStringLiteral("/link.bin"), Entry::LinkToOutside, true },
        { "folder in the quarantine folder", quarantine + QStringLiteral("/folder"), Entry::Folder, false },
        { "file outside", QString::fromUtf8(path("other.bin")), Entry::File, false },
        { "escaping with ..", quarantine + QStringLiteral("/../escape.bin"), Entry::File, false },
        { "through a link to the folder", viaLink + QStringLiteral("/linked.bin"), Entry::File, false },
        { "relative path", QStringLiteral("copy.bin"), Entry::Missing, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray target = QFile::encodeName(c.path);
        if (c.entry == Entry::File) {
            writeFile(target, "data");
        } else if (c.entry == Entry::LinkToOutside) {
            // Deleting this entry must remove the link alone; the file it points to is read again
            // after every row.
            ASSERT_EQ(::symlink(outside.constData(), target.constData()), 0);
        }
        QString error;
        EXPECT_EQ(AntivirusUtils::deleteQuarantinedCopy(c.path, &error), c.deleted);
        // An error text is given exactly when the call answers false.
        EXPECT_EQ(error.isEmpty(), c.deleted);
        struct stat info;
        // The entry must still be there only if the deletion was refused and something stood there
        // before. So the folder remains, while the relative path, which named nothing, is absent
        // either way.
        EXPECT_EQ(::lstat(target.constData(), &info) == 0, !c.deleted && c.entry != Entry::Missing);
        EXPECT_EQ(readFile(QString::fromUtf8(outside)), QByteArray("keep me"));
    }
}

TEST(DefinitionsPresenceTest, NeedsDownloadUntilIndexAndEnoughFiles)
{
    const QString folder = AppConfig::avDataURL();
    QDir().mkpath(folder);
    // Creates an empty file; only names and their number matter to the check below, not content.
    const auto put = [&folder](const QString& name) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    AntivirusUtils utils;
    EXPECT_TRUE(utils.needInitialDefinitionsDownload());
    for (const QString& name : AppConfig::avFiles())
        put(name);
    put(QStringLiteral("idx"));
    // Hidden entries must not count. With five support files, the index and these four the total
    // would be 10, more than 9, and the next check would already answer no.
    put(QStringLiteral(".hidden1"));
    put(QStringLiteral(".hidden2"));
    put(QStringLiteral(".hidden3"));
    put(QStringLiteral(".hidden4"));
    EXPECT_TRUE(utils.needInitialDefinitionsDownload()); // the support files and the index alone are not enough
    put(QStringLiteral("idx.sig"));
    put(QStringLiteral("a.hdb"));
    put(QStringLiteral("b.ndb"));
    EXPECT_TRUE(utils.needInitialDefinitionsDownload()); // 9 entries: not more than 5 + 4
    // The tenth visible entry passes the limit of 9 while the index is present, so no download is
    // needed any more.
    put(QStringLiteral("c.ldb"));
    EXPECT_FALSE(utils.needInitialDefinitionsDownload());
    QFile::remove(folder + QStringLiteral("/idx"));
    // Makes up for the removed index and keeps the count at ten, so only the missing index can
    // explain the answer.
    put(QStringLiteral("d.hdb"));
    EXPECT_TRUE(utils.needInitialDefinitionsDownload());
}

} // namespace
