/*
 * Tests which paths a scan leaves out: first the wildcard matcher alone, then the list of allowed
 * items applied to real files, and last how items are stored. The fixture creates its files on
 * disk because skipPath also answers true for a path that does not exist, so a false answer needs
 * a real file. Items saved through allow take effect at the next skipPath without a reload; a test
 * that writes to the store directly has to refresh the cached list itself.
 */
#include "engine/RealEngine.h"
#include "engine/allowed/AvAllowedItem.h"
#include "engine/allowed/WildcardPattern.h"
#include "engine/scanning/AvOwnFiles.h"
#include "foundation/AppConfig.h"
#include "foundation/DefaultsKeys.h"
#include "foundation/UserDefaultsArchive.h"
#include "platform/UserDefaults.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One match to try; folded means that case and accents are ignored.
struct PatternCase
{
    const char* pattern;
    const char* text;
    bool folded;
    bool matches;
};

TEST(WildcardPatternTest, MatchesLikeSemantics)
{
    const PatternCase cases[] = {
        { "report", "report", false, true }, { "report", "Report", false, false }, { "report", "Report", true, true },
        { "*report.pdf", "report.pdf", false, true }, { "*report.pdf", "/x/report.pdf", false, true },
        { "/Users/a/Work/*", "/Users/a/Work/sub/x.doc", false, true },
        { "/Users/a/Work/*", "/Users/a/Work", false, false }, { "r?port", "report", false, true },
        { "r?port", "rport", false, false }, { "a*b*c", "abc", false, true }, { "a*b*c", "aXXbYYc", false, true },
        { "a*b*c", "aXXcYYb", false, false }, { "a*bc*bc", "abcbc", false, true }, { "a*bc*bc", "abc", false, false },
        { "**", "", false, true }, { "", "", false, true }, { "", "x", false, false }, { "\\*", "*", false, true },
        { "\\*", "x", false, false }, { "a\\?", "a?", false, true }, { "caf\u00e9", "CAFE", true, true },
        { "CAF\u00c9*", "cafe/menu", true, true },
        { "?", "\U0001F600", false, true }, // one character outside the basic plane
    };
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.text);
        const WildcardPattern pattern(QString::fromUtf8(c.pattern),
            c.folded ? WildcardPattern::Folding::CaseAndDiacritics : WildcardPattern::Folding::None);
        EXPECT_EQ(pattern.matches(QString::fromUtf8(c.text)), c.matches);
    }
}

TEST(WildcardPatternTest, CraftedPatternDoesNotBacktrack)
{
    // Exponential for a backtracking matcher; one pass per segment here.
    const WildcardPattern pattern(QString(QStringLiteral("*a")).repeated(200) + u'b');
    // The pattern ends in "ab", which a text of 4000 times "a" does not contain, so a matcher that
    // retries every split would have to go through them all. With one "b" added, the last "ab"
    // fits at the end and the other 199 segments each find an "a" before it.
    EXPECT_FALSE(pattern.matches(QString(4000, u'a')));
    EXPECT_TRUE(pattern.matches(QString(4000, u'a') + u'b'));
}

// A real tree: <root>/Work/x.doc, <root>/Work/sub/x.doc, <root>/x/report.pdf, ...
class AllowedItemsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // Some names differ only in case, such as a.txt and A.txt, so the temporary folder must be
        // on a file system that tells them apart.
        for (const char* file : { "Work/x.doc", "Work/sub/x.doc", "x/report.pdf", "x/Report.pdf", "y/report",
                 "z/report.tar.gz", "x/a.txt", "x/A.txt", "d/example.com.txt", "d/example.org" })
            touch(QString::fromLatin1(file));
        // Rereads the list from the store, so items cached by an earlier test do not decide the
        // results here.
        AvAllowedItem::getModelsCachedRefresh(true);
    }

    QString path(const QString& relative) const { return m_dir.path() + u'/' + relative; }

    // Creates an empty file together with the folders above it; the rules look at paths, so no
    // content is needed.
    void touch(const QString& relative) const
    {
        QDir().mkpath(QFileInfo(path(relative)).absolutePath());
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Builds a new item with its own modelID for each call, so calls add to the list instead of
    // replacing an entry.
    void allow(const QString& name, int type) const { AvAllowedItem(name, type).saveModel(); }

    QTemporaryDir m_dir;
};

TEST_F(AllowedItemsTest, EmptyListSkipsOnlyMissingPathsAndThisUsersQuarantine)
{
    EXPECT_FALSE(AvAllowedItem::skipPath(path(QStringLiteral("x/a.txt"))));
    EXPECT_FALSE(AvAllowedItem::skipPath(path(QStringLiteral("Work"))));
    // A path that does not exist counts as skipped even with no item in the list, and so does an
    // empty one.
    EXPECT_TRUE(AvAllowedItem::skipPath(path(QStringLiteral("missing.txt"))));
    EXPECT_TRUE(AvAllowedItem::skipPath(QString()));
    // This user's quarantine by where it is; a folder elsewhere only named like it is scanned.
    touch(QStringLiteral("com.morvalis.antivirus/Quarantine/eicar.com"));
    EXPECT_FALSE(AvAllowedItem::skipPath(path(QStringLiteral("com.morvalis.antivirus/Quarantine/eicar.com"))));
    const QString quarantined = AppConfig::avQuarantineURL() + QStringLiteral("/eicar.com");
    ASSERT_TRUE(QDir().mkpath(AppConfig::avQuarantineURL()));
    QFile file(quarantined);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Refreshed after the quarantine folder and its file are in place, and before the path is
    // asked for.
    AvOwnFiles::refresh({});
    EXPECT_TRUE(AvAllowedItem::skipPath(quarantined));
}

TEST_F(AllowedItemsTest, RulesForEachItemType)
{
    // All four items are active at once, so a row that expects false shows that none of them
    // matches.
    allow(path(QStringLiteral("Work")), AvAllowedItem::AvAllowedTypeEntireFolder);
    allow(QStringLiteral("report"), AvAllowedItem::AvAllowedTypeFileByName);
    allow(path(QStringLiteral("x/a.txt")), AvAllowedItem::AvAllowedTypeFileByPath);
    allow(QStringLiteral("example.com"), AvAllowedItem::AvAllowedTypeDomain);
    // "Workshop" begins with "Work": a plain prefix comparison without the slash would wrongly
    // cover it.
    touch(QStringLiteral("Workshop/x.doc"));

    // Name items are compared with the file name less its last extension: report.pdf and report
    // both give "report", while report.tar.gz gives "report.tar" and is scanned. The domain item
    // works the same way here, as example.com.txt gives "example.com" and example.org gives
    // "example". Names and file paths are compared with their case.
    const struct
    {
        QString path;
        bool skipped;
    } cases[] = {
        { path(QStringLiteral("Work/x.doc")), true },
        { path(QStringLiteral("Work/sub/x.doc")), true }, // everything beneath the folder
        { path(QStringLiteral("Workshop/x.doc")), false }, // a sibling that shares the name's beginning
        { path(QStringLiteral("Work")), true },
        { path(QStringLiteral("x/report.pdf")), true },
        { path(QStringLiteral("y/report")), true },
        { path(QStringLiteral("z/report.tar.gz")), false }, // base name "report.tar"
        { path(QStringLiteral("x/Report.pdf")), false },
        { path(QStringLiteral("x/a.txt")), true },
        { path(QStringLiteral("x/A.txt")), false },
        { path(QStringLiteral("d/example.com.txt")), true },
        { path(QStringLiteral("d/example.org")), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(AvAllowedItem::skipPath(c.path), c.skipped);
    }
}

TEST_F(AllowedItemsTest, AFolderItemWrittenWithATrailingSlashCoversItsTree)
{
    allow(path(QStringLiteral("Work/")), AvAllowedItem::AvAllowedTypeEntireFolder);
    EXPECT_TRUE(AvAllowedItem::skipPath(path(QStringLiteral("Work/x.doc"))));
    EXPECT_TRUE(AvAllowedItem::skipPath(path(QStringLiteral("Work/sub/x.doc"))));
    // The trailing slash must not widen the item either: a file in another folder is still
    // scanned.
    EXPECT_FALSE(AvAllowedItem::skipPath(path(QStringLiteral("x/a.txt"))));
}

TEST_F(AllowedItemsTest, FolderItemMatchesItsFolderWithoutCaseOrAccents)
{
    // Two separate trees exist, one accented with a capital W and one plain, and the item names
    // only the first.
    touch(QStringLiteral("Caf\u00e9/Work/f"));
    allow(path(QStringLiteral("Caf\u00e9/Work")), AvAllowedItem::AvAllowedTypeEntireFolder);
    touch(QStringLiteral("cafe/work/f"));
    // Case and accents are ignored for the folder's own path, but not for what lies beneath:
    // cafe/work is skipped when asked for itself, while the file in it is not.
    EXPECT_TRUE(AvAllowedItem::skipPath(path(QStringLiteral("cafe/work"))));
    EXPECT_FALSE(AvAllowedItem::skipPath(path(QStringLiteral("cafe/work/f"))));
}

TEST_F(AllowedItemsTest, PatternItemsExcludeEverythingBelowAFolder)
{
    allow(path(QStringLiteral("Work/*")), AvAllowedItem::AvAllowedTypeEntireFolder);
    // This pattern is compared with text that still has its extension, otherwise "*report.pdf"
    // could not match x/report.pdf. The plain name further down behaves differently.
    allow(QStringLiteral("*report.pdf"), AvAllowedItem::AvAllowedTypeFileByName);
    EXPECT_TRUE(AvAllowedItem::skipPath(path(QStringLiteral("Work/sub/x.doc"))));
    EXPECT_TRUE(AvAllowedItem::skipPath(path(QStringLiteral("x/report.pdf"))));
    EXPECT_FALSE(AvAllowedItem::skipPath(path(QStringLiteral("x/a.txt"))));

    // "report.pdf" loses its extension before the name comparison, so it does not match the file of that name.
    AvAllowedItem::deleteAll();
    // Starts over with an empty list; the pattern above would otherwise still skip the file and
    // hide the result.
    AvAllowedItem::getModelsCachedRefresh(true);
    allow(QStringLiteral("report.pdf"), AvAllowedItem::AvAllowedTypeFileByName);
    EXPECT_FALSE(AvAllowedItem::skipPath(path(QStringLiteral("x/report.pdf"))));
}

TEST_F(AllowedItemsTest, StoreReplacesInPlaceAndDeletionTakesEffectAtOnce)
{
    AvAllowedItem first(path(QStringLiteral("x/a.txt")), AvAllowedItem::AvAllowedTypeFileByPath);
    const AvAllowedItem second(QStringLiteral("other"), AvAllowedItem::AvAllowedTypeFileByName);
    // Stores exactly these two items, in this order; the positions are checked below.
    AvAllowedItem::storeModels({ first, second });
    EXPECT_TRUE(AvAllowedItem::skipPath(path(QStringLiteral("x/a.txt"))));

    // The changed item keeps its modelID, so saving it must overwrite entry 0 and not append a
    // third one.
    first.name = path(QStringLiteral("x/A.txt"));
    first.uiSelected = true;
    first.saveModel();
    const QList<AvAllowedItem> stored = AvAllowedItem::loadModels();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].modelID, first.modelID);
    EXPECT_EQ(stored[0].name, first.name);
    EXPECT_TRUE(stored[0].uiSelected);
    // The other entry must come through the replacement unchanged; an unknown id gives no item.
    EXPECT_EQ(AvAllowedItem::loadModelById(second.modelID)->name, QStringLiteral("other"));
    EXPECT_FALSE(AvAllowedItem::loadModelById(QStringLiteral("nope")).has_value());

    first.deleteModel();
    // No refresh comes between the deletion and this check, so deleting must update the cached
    // list as well as the store.
    EXPECT_FALSE(AvAllowedItem::skipPath(path(QStringLiteral("x/A.txt"))));
    // False asks for the cached list as it stands; only the second item is left in it.
    EXPECT_EQ(AvAllowedItem::getModelsCachedRefresh(false).size(), 1);
}

TEST_F(AllowedItemsTest, FreshItemsAndUnreadableStore)
{
    const AvAllowedItem item;
    EXPECT_EQ(item.type, AvAllowedItem::AvAllowedTypeNone);
    // The length of a UUID in text without braces: 32 hexadecimal digits and 4 hyphens. It is in
    // upper case and differs for each new item.
    EXPECT_EQ(item.modelID.size(), 36);
    EXPECT_EQ(item.modelID, item.modelID.toUpper());
    EXPECT_NE(item.modelID, AvAllowedItem().modelID);

    // Bytes that cannot be decoded must read as an empty list and not as an error.
    UserDefaults::standard().setValue(QStringLiteral("AV_ALLOWED_ITEMS_STORE"), QByteArray("not an archive"));
    EXPECT_TRUE(AvAllowedItem::loadModels().isEmpty());
}

TEST_F(AllowedItemsTest, NonUtf8NameIsExaminedByItsBytes)
{
    // The byte 0xff never occurs in UTF-8, so this name cannot pass through a QString and back
    // unchanged. That is why the file is made with open and skipPath is given the bytes.
    const QByteArray name = QFile::encodeName(m_dir.path()) + "/bad\xff.bin";
    const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Since missing paths count as skipped, false also proves that the file was found under its
    // exact bytes.
    EXPECT_FALSE(AvAllowedItem::skipPath(name));
    allow(QStringLiteral("bad*"), AvAllowedItem::AvAllowedTypeFileByName);
    EXPECT_TRUE(AvAllowedItem::skipPath(name));
}

// A folder whose name is not valid UTF-8 is allowed by its exact bytes: the stored item keeps them, and the matcher
// leaves that folder alone and nothing else, not even names that read the same with replacement characters.
TEST_F(AllowedItemsTest, ANameThatIsNotUtf8IsKeptAndMatchedByItsBytes)
{
    const QByteArray root = QFile::encodeName(m_dir.path());
    // Creates an empty file and answers its path, so the table below can make its files as it
    // lists them.
    const auto make = [&root](const QByteArray& relative) {
        const QByteArray file = root + '/' + relative;
        const int fd = ::open(file.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0) << file.toStdString();
        ::close(fd);
        return file;
    };
    // QDir cannot make folders whose names are not UTF-8.
    for (const char* folder : { "/caf\xe9", "/caf\xe9/sub", "/caf\xe8", "/caf\xef\xbf\xbd", "/caf\xc3\xa9", "/other" })
        ASSERT_EQ(::mkdir(QByteArray(root + folder).constData(), 0700), 0) << folder;
    const QByteArray allowed = root + "/caf\xe9";
    AvAllowedItem folder;
    folder.type = AvAllowedItem::AvAllowedTypeEntireFolder;
    folder.setNameBytes(allowed);
    AvAllowedItem byName;
    // Compared with the file name less its extension, so it is meant for bad\xff.bin and must
    // leave bad\xfe.bin alone.
    byName.type = AvAllowedItem::AvAllowedTypeFileByName;
    byName.setNameBytes("bad\xff");
    AvAllowedItem::storeModels({ folder, byName });
    // An ordinary item beside the two odd ones, to show that both kinds work in one list.
    allow(path(QStringLiteral("x/a.txt")), AvAllowedItem::AvAllowedTypeFileByPath);

    // Read back from the store as a fresh start would.
    AvAllowedItem::getModelsCachedRefresh(true);
    const QList<AvAllowedItem> stored = AvAllowedItem::loadModels();
    ASSERT_EQ(stored.size(), 3);
    EXPECT_EQ(stored[0].nameBytes(), allowed);
    EXPECT_EQ(stored[0].name, QString::fromUtf8(allowed)) << "readable, with a replacement character";
    EXPECT_EQ(stored[1].nameBytes(), QByteArray("bad\xff"));
    // For a name that is valid UTF-8, nameBytes is simply its encoded text.
    EXPECT_EQ(stored[2].nameBytes(), path(QStringLiteral("x/a.txt")).toUtf8());

    // The bytes \xe9 and \xe8 each decode to the replacement character, so a comparison of decoded
    // text would take the two folders for one. The sequence \xef\xbf\xbd is that character itself
    // in UTF-8, and \xc3\xa9 is the accented letter properly encoded. Only the exact bytes of the
    // allowed folder may match.
    const struct
    {
        QByteArray path;
        bool skipped;
    } cases[] = {
        { allowed, true },
        { make("caf\xe9/in.txt"), true },
        { make("caf\xe9/sub/in.txt"), true },
        { root + "/caf\xe8", false },
        { make("caf\xe8/in.txt"), false },
        { make("caf\xef\xbf\xbd/in.txt"), false }, // the name as it reads
        { make("caf\xc3\xa9/in.txt"), false }, // the same word in UTF-8
        { make("other/bad\xff.bin"), true },
        { make("other/bad\xfe.bin"), false },
        { make("other/bad\xef\xbf\xbd.bin"), false },
        { QFile::encodeName(path(QStringLiteral("x/a.txt"))), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(AvAllowedItem::skipPath(c.path), c.skipped);
    }
    // These trees hold names that Qt cannot remove, so they are removed here by their bytes. The
    // folder with the properly encoded name is left to the temporary folder's own clean-up.
    for (const char* odd : { "/caf\xe9", "/caf\xe8", "/caf\xef\xbf\xbd", "/other" })
        hx::test::removeTreeFolder(root + odd);
}

// Items with UTF-8 names are stored with exactly the keys they always had, so lists written before read as before;
// only a name that is not UTF-8 adds "nameBytes".
TEST_F(AllowedItemsTest, StoredFormGainsNameBytesOnlyForNamesThatAreNotUtf8)
{
    // Two items as stored lists hold them: type 0 covers a folder's tree and type 2 a file name,
    // as the checks below show. The second has no addedTimestamp, and reading and writing it must
    // not add one.
    const QVariantList written {
        QVariantMap { { QStringLiteral("modelID"), QStringLiteral("A") },
            { QStringLiteral("name"), path(QStringLiteral("Work")) }, { QStringLiteral("type"), qint64(0) },
            { QStringLiteral("uiSelected"), true }, { QStringLiteral("addedTimestamp"), 1700000000.0 } },
        QVariantMap { { QStringLiteral("modelID"), QStringLiteral("B") },
            { QStringLiteral("name"), QStringLiteral("report") }, { QStringLiteral("type"), qint64(2) },
            { QStringLiteral("uiSelected"), false } },
    };
    QString error;
    ASSERT_TRUE(UserDefaultsArchive::setArray(written, DefaultsKeys::AV_ALLOWED_ITEMS_STORE, &error));
    const QList<AvAllowedItem> read = AvAllowedItem::loadModels();
    ASSERT_EQ(read.size(), 2);
    QVariantList again;
    for (const AvAllowedItem& item : read)
        again.append(item.toArchive());
    // The whole round trip is compared, so a key that is added, lost or changed on the way fails
    // the test.
    EXPECT_EQ(again, written);
    // The array was written straight to the store, past the item class, so the cached list has to
    // be reloaded before skipPath can use it.
    AvAllowedItem::getModelsCachedRefresh(true);
    EXPECT_TRUE(AvAllowedItem::skipPath(path(QStringLiteral("Work/x.doc"))));
    EXPECT_TRUE(AvAllowedItem::skipPath(path(QStringLiteral("x/report.pdf"))));

    AvAllowedItem odd;
    // Only the conversion is tested from here on, so this path need not exist on disk.
    odd.setNameBytes("/srv/caf\xe9");
    EXPECT_EQ(odd.toArchive().value(QStringLiteral("nameBytes")), QVariant(QByteArray("/srv/caf\xe9")));
    EXPECT_EQ(AvAllowedItem::fromArchive(odd.toArchive()).nameBytes(), QByteArray("/srv/caf\xe9"));
    // A name changed afterwards no longer carries the old bytes.
    odd.name = QStringLiteral("/srv/cafe");
    // The bytes must follow the new name; if the old ones stayed, the item would go on matching
    // the former folder while showing another.
    EXPECT_EQ(odd.nameBytes(), QByteArray("/srv/cafe"));
    EXPECT_FALSE(odd.toArchive().contains(QStringLiteral("nameBytes")));
}

} // namespace
