/*
 * Checks the lookup of texts by key in JSON tables, one per language, and the sorted list of
 * languages a user can pick from. The fixture points HARLIX_RESOURCE_DIR at a temporary folder
 * with small tables and clears the lookup's cache, since tables read earlier could otherwise still
 * be served. A lookup goes from the stored language code to that language's table, and a key
 * without a usable text comes back as itself. The tests outside the fixture read the shipped
 * tables or feed the language list with codes of their own.
 */
#include "foundation/LocalString.h"
#include "foundation/LanguagesTableSource.h"
#include "platform/Paths.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A resource folder of its own with small strings tables; the shipped one is put back afterwards.
class LocalStringTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the variable is overwritten below, so that TearDown can put it back.
        m_previousRoot = qgetenv("HARLIX_RESOURCE_DIR");
        // The folder has to exist first, because opening a QFile for writing does not create
        // missing folders.
        QDir(m_root.path()).mkpath(QStringLiteral("strings"));
        writeTable(QStringLiteral("en"),
            { { QStringLiteral("greeting"), QStringLiteral("Hello") },
                { QStringLiteral("welcome"), QStringLiteral("Welcome to <app_name>, <app_name> protects you") },
                { QStringLiteral("blank"), QString() },
                { QStringLiteral("only_en"), QStringLiteral("English only") } });
        writeTable(QStringLiteral("de"), { { QStringLiteral("greeting"), QStringLiteral("Hallo") } });
        writeTable(QStringLiteral("fr"), { { QStringLiteral("greeting"), QStringLiteral("Bonjour") } });
        qputenv("HARLIX_RESOURCE_DIR", m_root.path().toUtf8());
        // Comes last, so the next lookup reads the tables just written, from the folder just set.
        LocalString::clearCache();
    }
    void TearDown() override
    {
        qputenv("HARLIX_RESOURCE_DIR", m_previousRoot);
        // Without this, texts cached from the temporary folder could reach tests that run later in
        // the same process.
        LocalString::clearCache();
    }
    // Replaces the whole file, so keys from an earlier table of the same language are gone after a
    // second call.
    void writeTable(const QString& code, const QVariantMap& texts)
    {
        QFile file(m_root.path() + QStringLiteral("/strings/") + code + QStringLiteral(".json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject::fromVariantMap(texts)).toJson());
    }

    QTemporaryDir m_root;
    QByteArray m_previousRoot;
};

} // namespace

TEST_F(LocalStringTest, LooksUpTheStoredLanguageOnEveryCall)
{
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    EXPECT_EQ(LocalString::appLanguageCode(), QStringLiteral("de"));
    EXPECT_EQ(LocalString::forKey(QStringLiteral("greeting")), QStringLiteral("Hallo"));
    // A key the German table lacks shows as the key, not as the English text.
    EXPECT_EQ(LocalString::forKey(QStringLiteral("only_en")), QStringLiteral("only_en"));
    // The cache is not cleared here: changing the language must be enough for the next lookup to
    // use the other table.
    LocalString::setAppLanguageCode(QStringLiteral("fr"));
    EXPECT_EQ(LocalString::forKey(QStringLiteral("greeting")), QStringLiteral("Bonjour"));
}

TEST_F(LocalStringTest, CountsPickTheFormForOne)
{
    writeTable(QStringLiteral("en"),
        { { QStringLiteral("files"), QStringLiteral("%1 files") }, { QStringLiteral("files_one"), QStringLiteral("%1 file") },
            { QStringLiteral("days"), QStringLiteral("%1 days") } });
    // The English table was replaced after SetUp, so anything cached from the old one has to go.
    LocalString::clearCache();
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    struct Case
    {
        const char* key;
        qint64 count;
        const char* text;
    };
    // Only a count of exactly 1 picks the key ending in _one; 0, 2 and -1 use the plain key.
    const Case cases[] = {
        { "files", 0, "0 files" },
        { "files", 1, "1 file" },
        { "files", 2, "2 files" },
        { "files", -1, "-1 files" },
        { "days", 1, "1 days" }, // no form of its own for one: the key's text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        // forCount leaves %1 in the text and the caller fills it in: for count 1, "%1 file"
        // becomes "1 file".
        EXPECT_EQ(LocalString::forCount(QString::fromLatin1(c.key), c.count).arg(c.count), QString::fromUtf8(c.text));
    }
}

TEST_F(LocalStringTest, MissingEmptyAndNullKeys)
{
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(LocalString::forKey(QStringLiteral("no_such_key")), QStringLiteral("no_such_key"));
    // The table does have this key, but with an empty text, which is treated like a missing one.
    EXPECT_EQ(LocalString::forKey(QStringLiteral("blank")), QStringLiteral("blank"));
    EXPECT_EQ(LocalString::forKey(QStringLiteral("<HXStringEmpty>")), QStringLiteral("<HXStringEmpty>"));
    EXPECT_EQ(LocalString::forKey(QStringLiteral("")), QStringLiteral(""));
    hx::test::LogCapture log;
    // A null key is logged as a fatal error, yet the call returns a null string and the program
    // goes on.
    EXPECT_TRUE(LocalString::forKey(QString()).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("|LocalString| !! FATAL ERROR !!")));
}

TEST_F(LocalStringTest, ProductNameReplacesEveryPlaceholder)
{
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    EXPECT_EQ(LocalString::forKey(QStringLiteral("welcome")),
        QStringLiteral("Welcome to Harlix Antivirus, Harlix Antivirus protects you"));
    // The placeholder in an untranslated key is replaced too.
    EXPECT_EQ(LocalString::forKey(QStringLiteral("About <app_name>")), QStringLiteral("About Harlix Antivirus"));
}

TEST_F(LocalStringTest, LanguageWithoutTableUsesTheDefaultTable)
{
    // A missing table falls back to English, unlike a key missing from an existing table, which
    // shows as the key.
    LocalString::setAppLanguageCode(QStringLiteral("xx"));
    EXPECT_EQ(LocalString::forKey(QStringLiteral("greeting")), QStringLiteral("Hello"));
    // Joined into the file path as it stands, this code would lead to the German table and give
    // "Hallo"; the English text shows that it is not followed as a path.
    LocalString::setAppLanguageCode(QStringLiteral("../strings/de"));
    EXPECT_EQ(LocalString::forKey(QStringLiteral("greeting")), QStringLiteral("Hello"));
}

TEST_F(LocalStringTest, NothingStoredFollowsTheDevice)
{
    EXPECT_EQ(LocalString::appLanguageCode(), LocalString::deviceLanguageCode());
    EXPECT_EQ(LocalString::deviceLanguageCode(), LocalString::deviceLanguageCode());

    struct Case
    {
        const char* preferred;
        const char* code;
    };
    // The code is the part before the first hyphen, so "sr-Latn-RS" gives "sr". The locale names C
    // and POSIX stand for no language and give an empty code.
    for (const Case& c : { Case { "en-US", "en" }, Case { "en-GB", "en" }, Case { "de", "de" },
             Case { "sr-Latn-RS", "sr" }, Case { "C", "" }, Case { "POSIX", "" }, Case { "", "" } }) {
        SCOPED_TRACE(c.preferred);
        EXPECT_EQ(LocalString::languageCodeOf(QString::fromUtf8(c.preferred)), QString::fromUtf8(c.code));
    }
}

TEST_F(LocalStringTest, SafeFromManyThreadsWhileTheLanguageChanges)
{
    std::atomic<bool> stop { false };
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const QString text = LocalString::forKey(QStringLiteral("greeting"));
                // Any of the three languages is right, since the setting changes during the
                // lookup. The bare key, which a failed lookup would return, counts as wrong.
                if (text != u"Hello" && text != u"Hallo" && text != u"Bonjour")
                    ++wrong;
                // Forces tables to be loaded again while other readers are in the middle of a
                // lookup.
                LocalString::clearCache();
            }
        });
    }
    for (int i = 0; i < 200; ++i)
        LocalString::setAppLanguageCode(i % 2 ? QStringLiteral("de") : QStringLiteral("fr"));
    // Must be set before the joins, or the readers would loop forever.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The shipped tables: every language of the configuration has a table with the same keys, none of them empty.
TEST(StringsTablesTest, ConfiguredLanguagesAreComplete)
{
    const auto readTable = [](const QString& code) {
        QFile file(hx::resourceRoot() + QStringLiteral("/strings/") + code + QStringLiteral(".json"));
        // ASSERT_TRUE cannot be used in a lambda that returns a value. A file that fails to open
        // gives an empty map, which the key comparison below also reports.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(code);
        return QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    };
    const QVariantMap english = readTable(QStringLiteral("en"));
    // Stops here if English is empty, because an equally empty table would then pass the key
    // comparison.
    ASSERT_FALSE(english.isEmpty());
    const LanguagesTableSource configured;
    EXPECT_GE(configured.rowCount(), 2);
    for (const QVariant& row : configured.tableData()) {
        const QString code = row.toMap().value(QStringLiteral("key")).toString();
        SCOPED_TRACE(code.toStdString());
        const QVariantMap table = readTable(code);
        // QVariantMap keeps its keys sorted, so the order of entries in the files does not matter
        // here.
        EXPECT_EQ(table.keys(), english.keys());
        for (auto it = table.begin(); it != table.end(); ++it)
            EXPECT_FALSE(it.value().toString().isEmpty()) << qPrintable(it.key());
    }
}

TEST(LanguagesTableSourceTest, RowsAreOwnNamesInCharacterOrder)
{
    // Five codes go in but four rows come out: qq gets no row.
    LanguagesTableSource source({ QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("sr"),
                                    QStringLiteral("sr_lat"), QStringLiteral("qq") },
        nullptr);
    QStringList keys;
    QStringList values;
    for (const QVariant& row : source.tableData()) {
        keys.append(row.toMap().value(QStringLiteral("key")).toString());
        values.append(row.toMap().value(QStringLiteral("value")).toString());
    }
    // The order follows character codes: Latin S (U+0053) comes before Cyrillic С (U+0421), so
    // sr_lat precedes sr although it was passed in after it.
    EXPECT_EQ(values,
        (QStringList { QStringLiteral("Deutsch"), QStringLiteral("English"), QStringLiteral("Srpski"),
            QStringLiteral("Српски") }));
    EXPECT_EQ(keys,
        (QStringList { QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("sr_lat"), QStringLiteral("sr") }));
    EXPECT_EQ(source.rowCount(), 4);
    EXPECT_EQ(source.data(source.index(1), Qt::DisplayRole).toString(), QStringLiteral("English"));
    EXPECT_EQ(source.data(source.index(1), LanguagesTableSource::KeyRole).toString(), QStringLiteral("en"));
    // A row past the end gives an invalid QVariant.
    EXPECT_FALSE(source.data(source.index(9), Qt::DisplayRole).isValid());
}

TEST(LanguagesTableSourceTest, NameOrderComparesDigitRunsAsNumbers)
{
    struct Case
    {
        const char* left;
        const char* right;
        bool inOrder;
    };
    // Digit runs compare by value: 2 is below 10, and 02 is below 3. Other characters compare by
    // code, so capital Z comes before small a, and a prefix comes before the longer name. Equal
    // names give false, as a sort predicate requires.
    for (const Case& c : { Case { "a2", "a10", true }, Case { "a10", "a2", false }, Case { "a02", "a3", true },
             Case { "Zulu", "alpha", true }, Case { "abc", "abcd", true }, Case { "abc", "abc", false },
             Case { "English", "Deutsch", false } }) {
        SCOPED_TRACE(std::string(c.left) + " " + c.right);
        EXPECT_EQ(LanguagesTableSource::namesInOrder(QString::fromUtf8(c.left), QString::fromUtf8(c.right)), c.inOrder);
    }
}

TEST(LanguagesTableSourceTest, SelectingARowReportsIt)
{
    // Rows are sorted by name, not by the order passed in: Deutsch is row 0 and English row 1, so
    // selecting row 1 must report en.
    LanguagesTableSource source({ QStringLiteral("en"), QStringLiteral("de") }, nullptr);
    QSignalSpy spy(&source, &LanguagesTableSource::languageSelected);
    hx::test::LogCapture log;
    source.selectRow(1);
    // There is no row 7, so this call must not emit the signal; the count below stays at 1.
    source.selectRow(7);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toMap().value(QStringLiteral("key")).toString(), QStringLiteral("en"));
    EXPECT_TRUE(log.texts().contains(QStringLiteral("1")));
}
