/*
 * Drives the allowed-items page, its add sheet and the typed-path dialog through their widgets,
 * then checks the table, the stored items and the matcher AvAllowedItem::skipPath against each
 * other. Items are saved and loaded through static calls rather than through a screen, so a screen
 * shows whatever the store holds. The tests count rows exactly and address them by number, and so
 * rely on starting from an empty store. One test runs the real engine, to show that deleting an
 * item changes what a scan reports.
 */
#include "engine/RealEngine.h"
#include "engine/allowed/AvAllowedItem.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/LocalString.h"
#include "platform/PathText.h"
#include "screens/ScreenTestHelpers.h"
#include "screens/allowed/AvAllowedAddVC.h"
#include "screens/allowed/AvAllowedTableDataSource.h"
#include "screens/allowed/AvAllowedVC.h"
#include "screens/scan/AntivirusVC.h"
#include "screens/scan/CustomScanChooser.h"
#include "screens/scan/ScanController.h"
#include "screens/scan/ThreatsTableDataSource.h"
#include "screens/shared/PathChooser.h"
#include "screens/shared/TypedPathDialog.h"
#include "support/TestEnvironment.h"
#include "uikit/buttons/BoxButton.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

using hx::test::TestEnvironment;

using hx::test::child;
using hx::test::click;

namespace {

// Answers every question with a fixed path.
class FixedPathChooser : public PathChooser
{
public:
    explicit FixedPathChooser(QString path)
        : m_path(std::move(path))
    {
    }
    // Answers before returning, so a test can check the result of a Browse click on the very next
    // line without running the event loop.
    void chooseFolder(QWidget*, Chosen chosen) override { chosen(QFile::encodeName(m_path)); }
    void chooseFile(QWidget*, Chosen chosen) override { chosen(QFile::encodeName(m_path)); }

private:
    QString m_path;
};

// Stands in for the custom scan dialog: choose() hands over the prepared list at once and opens no
// window.
class FixedScanChooser : public CustomScanChooser
{
public:
    explicit FixedScanChooser(QList<QByteArray> paths)
        : m_paths(std::move(paths))
    {
    }
    void choose(QWidget*, Chosen chosen) override { chosen(m_paths); }

private:
    QList<QByteArray> m_paths;
};

// Saves an item with a fixed date and returns a copy of it. The date matters to the table, where
// an item without one has a blank date cell.
AvAllowedItem stored(const QString& name, int type)
{
    AvAllowedItem item(name, type);
    item.addedTimestamp = 1700000000;
    item.saveModel();
    return item;
}

QString cell(AvAllowedTableDataSource* source, int row, const QString& column)
{
    // Columns are addressed by their key, not by position, so reordering them does not break the
    // tests. A key that is not in columns() gives column -1, which is no cell.
    return source->data(source->index(row, int(source->columns().indexOf(column))), Qt::DisplayRole).toString();
}

} // namespace

TEST(AllowedAddSheetTest, OkNeedsAValidEntryThatIsNotListedForItsKind)
{
    // The one entry the cases below can collide with; it is stored as a folder, so only the folder
    // kind should refuse the same text.
    stored(QStringLiteral("/srv/data"), AvAllowedItem::AvAllowedTypeEntireFolder);
    AvAllowedAddVC sheet;
    sheet.show();
    struct Case
    {
        const char* kind;
        QString text;
        bool ok;
    };
    // One sheet goes through the cases in order, so texts typed for earlier kinds are still in
    // their fields. OK therefore has to judge the chosen kind alone: the final domain case is
    // accepted although the file name field was just left empty. For a file path, "notes.txt" is
    // refused while the pattern "*.log" is taken.
    const Case cases[] = {
        { "entireFolder", QString(), false },
        { "entireFolder", QStringLiteral("/srv/data"), false }, // already a folder entry
        { "entireFolder", QStringLiteral("/srv/data "), true }, // blanks count
        { "entireFolder", QStringLiteral("relative/folder"), true },
        { "fileByPath", QStringLiteral("/srv/data"), true }, // same path, other kind
        { "fileByPath", QStringLiteral("notes.txt"), false },
        { "fileByPath", QStringLiteral("*.log"), true },
        { "fileByName", QStringLiteral("report"), true },
        { "fileByName", QString(), false },
        { "domain", QStringLiteral(" "), true },
    };
    for (const Case& c : cases) {
        // Widget names are put together from the kind: "domain" gives "domainRadioButton" and
        // "domainLineEdit". Renaming them in the form breaks this lookup.
        auto* toggle = child<QRadioButton>(&sheet, QByteArray(QByteArray(c.kind) + "RadioButton").constData());
        toggle->click();
        child<QLineEdit>(&sheet, QByteArray(QByteArray(c.kind) + "LineEdit").constData())->setText(c.text);
        EXPECT_EQ(sheet.isOkEnabled(), c.ok) << c.kind << " '" << c.text.toStdString() << "'";
        // Exactly the chosen kind is on, with only its field open.
        int on = 0;
        // Counts across every radio button of the sheet, which catches a kind that stays on after
        // another was chosen.
        for (QRadioButton* other : sheet.findChildren<QRadioButton*>())
            on += other->isChecked();
        EXPECT_EQ(on, 1);
        EXPECT_TRUE(child<QLineEdit>(&sheet, QByteArray(QByteArray(c.kind) + "LineEdit").constData())->isEnabled());
        // The domain field stands for the fields that were not chosen: it is expected open in the
        // domain case and closed in the others.
        EXPECT_EQ(child<QLineEdit>(&sheet, "domainLineEdit")->isEnabled(), QByteArray(c.kind) == "domain");
    }
    AvAllowedItem::deleteAll();
}

TEST(AllowedScreenTest, KindsInTheUsersLanguage)
{
    struct Case
    {
        int type;
        const char* english;
        const char* german;
    };
    // The bare 7 checks a type given without a named constant: it is expected to read like a
    // folder entry, not to come out blank.
    const Case cases[] = {
        { AvAllowedItem::AvAllowedTypeEntireFolder, "Directory", "Ordner" },
        { AvAllowedItem::AvAllowedTypeFileByPath, "File Path", "Dateipfad" },
        { AvAllowedItem::AvAllowedTypeFileByName, "File Name", "Dateiname" },
        { AvAllowedItem::AvAllowedTypeDomain, "Domain", "Domain" },
        { 7, "Directory", "Ordner" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The language is switched between two calls for the same type, so a text remembered from
        // the first call would fail the second check.
        LocalString::setAppLanguageCode(QStringLiteral("en"));
        EXPECT_EQ(AvAllowedTableDataSource::typeText(c.type), QString::fromUtf8(c.english));
        LocalString::setAppLanguageCode(QStringLiteral("de"));
        EXPECT_EQ(AvAllowedTableDataSource::typeText(c.type), QString::fromUtf8(c.german));
    }
}

TEST(AllowedScreenTest, AddingThroughTheSheetListsTheItemAndTicksDriveDeleteAndSelectAll)
{
    // Saved without a timestamp, unlike the items from stored(), to get the blank date cell
    // checked below.
    AvAllowedItem undated(QStringLiteral("old.example"), AvAllowedItem::AvAllowedTypeDomain);
    undated.saveModel();
    stored(QStringLiteral("odd"), 7);
    QTemporaryDir folder;
    // Missing files are always skipped: the matcher is asked about a file that exists.
    const QString report
        = QFile::decodeName(hx::test::writeTreeFile(QFile::encodeName(folder.path()), "report.docx", "a report\n"));
    AvAllowedVC screen;
    // Set before the sheet is opened, so that its Browse button gets this chooser instead of
    // opening a file dialog.
    screen.setPathChooserMaker(
        [] { return std::make_unique<FixedPathChooser>(QStringLiteral("/home/u/Documents/report.pdf")); });
    screen.show();
    AvAllowedTableDataSource* source = screen.tableDataSource();
    // Rows follow the order of saving: the undated domain is row 0 and the item of type 7 is row
    // 1, so the item added next becomes row 2.
    ASSERT_EQ(source->dataArray().size(), 2);
    EXPECT_EQ(cell(source, 0, QStringLiteral("AddedDate")), QString()) << "no date shows blank";
    EXPECT_EQ(cell(source, 1, QStringLiteral("Type")), QStringLiteral("Directory"));

    click(child<BoxButton>(&screen, "addBoxButton"));
    AvAllowedAddVC* sheet = screen.vcPopupAdd();
    ASSERT_NE(sheet, nullptr);
    child<QRadioButton>(sheet, "fileByNameRadioButton")->click();
    child<QPushButton>(sheet, "fileByNameBrowseButton")->click();
    // For an entry by name only the base name is kept: "/home/u/Documents/report.pdf" loses both
    // its folder and its suffix and becomes "report".
    EXPECT_EQ(child<QLineEdit>(sheet, "fileByNameLineEdit")->text(), QStringLiteral("report"));
    ASSERT_TRUE(sheet->isOkEnabled());
    click(child<BoxButton>(sheet, "okBoxButton"));

    ASSERT_EQ(source->dataArray().size(), 3);
    EXPECT_EQ(cell(source, 2, QStringLiteral("Name")), QStringLiteral("report"));
    EXPECT_EQ(cell(source, 2, QStringLiteral("Type")), QStringLiteral("File Name"));
    EXPECT_FALSE(cell(source, 2, QStringLiteral("AddedDate")).isEmpty());
    // The entry came from a .pdf but covers report.docx in another folder, as the name is matched
    // without folder or suffix.
    EXPECT_TRUE(AvAllowedItem::skipPath(report)) << "the matcher sees it at once";

    auto* deleteButton = child<BoxButton>(&screen, "deleteBoxButton");
    auto* selectAll = child<BoxButton>(&screen, "selectAllBoxButton");
    EXPECT_FALSE(deleteButton->isEnabled());
    // The tick is a widget laid over column 0, so it is fetched from the view and not from the
    // model. Row 2 is the item just added.
    auto* tickCell = qobject_cast<TableCellSwitchGeneric*>(
        child<QTableView>(&screen, "allowedTableView")->indexWidget(source->index(2, 0)));
    ASSERT_NE(tickCell, nullptr);
    tickCell->btnSwitch()->click();
    EXPECT_TRUE(deleteButton->isEnabled());
    click(deleteButton);
    // Only the ticked row may go; the two items stored at the start remain for the select-all
    // steps.
    ASSERT_EQ(source->dataArray().size(), 2);
    EXPECT_FALSE(AvAllowedItem::skipPath(report));

    // The same button works both ways: the first click ticks both rows and changes its title, the
    // second unticks them.
    click(selectAll);
    EXPECT_EQ(screen.getSelected().size(), 2);
    EXPECT_EQ(selectAll->titleString(), LocalString::forKey(QStringLiteral("Deselect All")));
    click(selectAll);
    EXPECT_TRUE(screen.getSelected().isEmpty());
    AvAllowedItem::deleteAll();
}

// What the typed-path dialog says about a path that does not name what is wanted, in both languages.
TEST(TypedPathTest, APathThatIsNotWhatIsWantedIsRefusedWithTheReason)
{
    QTemporaryDir folder;
    const QByteArray root = QFile::encodeName(folder.path());
    // The byte E9 followed by a dot is not valid UTF-8, so the name cannot be shown as plain text.
    // The dot also ends the hex escape in the literal, which would otherwise take in any hex
    // digits that follow.
    const QByteArray file = hx::test::writeTreeFile(root, "caf\xe9.txt", "text");
    const QString shownRoot = PathText::escaped(root);
    // The backslash is doubled because the dialog shows and accepts the escape as four visible
    // characters: \xE9.
    const QString shownFile = shownRoot + QStringLiteral("/caf\\xE9.txt");
    using Wanted = TypedPathDialog::Wanted;
    struct Case
    {
        QString typed;
        Wanted wanted;
        QString english;
        QString german;
    };
    // Empty texts mean that the path is accepted. The name with \xE8 was never created, so it
    // decodes properly and is then reported missing, while \x00 is refused outright because a path
    // ends at its first zero byte.
    const Case cases[] = {
        { shownRoot, Wanted::Folder, QString(), QString() },
        { shownFile, Wanted::File, QString(), QString() },
        { shownFile, Wanted::FileOrFolder, QString(), QString() },
        { shownFile, Wanted::Folder, QString::fromUtf8("\u201c%1\u201d is not a folder.").arg(shownFile),
            QString::fromUtf8("\u201e%1\u201c ist kein Ordner.").arg(shownFile) },
        { shownRoot, Wanted::File, QString::fromUtf8("\u201c%1\u201d is not a file.").arg(shownRoot),
            QString::fromUtf8("\u201e%1\u201c ist keine Datei.").arg(shownRoot) },
        { QStringLiteral("/dev/null"), Wanted::FileOrFolder,
            QString::fromUtf8("\u201c/dev/null\u201d is neither a file nor a folder."),
            QString::fromUtf8("\u201e/dev/null\u201c ist weder eine Datei noch ein Ordner.") },
        { shownRoot + QStringLiteral("/caf\\xE8.txt"), Wanted::File,
            QString::fromUtf8("There is no file or folder at \u201c%1/caf\\xE8.txt\u201d.").arg(shownRoot),
            QString::fromUtf8("Unter \u201e%1/caf\\xE8.txt\u201c gibt es weder eine Datei noch einen Ordner.")
                .arg(shownRoot) },
        { QStringLiteral("caf\\xE9.txt"), Wanted::File,
            QString::fromUtf8("Type a full path, beginning with \u201c/\u201d."),
            QString::fromUtf8("Bitte einen vollst\u00e4ndigen Pfad eingeben, der mit \u201e/\u201c beginnt.") },
        { shownRoot + QStringLiteral("\\x00"), Wanted::Folder, QStringLiteral("A path cannot hold the byte \\x00."),
            QStringLiteral("Ein Pfad kann das Byte \\x00 nicht enthalten.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QByteArray path;
        LocalString::setAppLanguageCode(QStringLiteral("en"));
        EXPECT_EQ(TypedPathDialog::problemWith(c.typed, c.wanted, &path), c.english);
        // The path is handed out exactly when there is no problem, so a caller can tell the
        // outcome from either.
        EXPECT_EQ(path.isEmpty(), !c.english.isEmpty());
        LocalString::setAppLanguageCode(QStringLiteral("de"));
        // The path argument is optional: a caller that only wants the message passes null.
        EXPECT_EQ(TypedPathDialog::problemWith(c.typed, c.wanted, nullptr), c.german);
    }
    // Back to English, the language the messages in the other tests are written in.
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    QByteArray path;
    EXPECT_EQ(TypedPathDialog::problemWith(shownFile, Wanted::File, &path), QString());
    // The typed escape has to turn back into the single byte on disk, not into the four characters
    // that were typed.
    EXPECT_EQ(path, file);
    ::unlink(file.constData());
}

// A path as long as Linux allows, refused, is shown whole within the dialog: shortened in its middle so that the
// message can wrap inside the label instead of running out of it, with the whole message as its tool tip.
TEST(TypedPathTest, ARefusedLongPathStaysWithinTheDialog)
{
    TypedPathDialog dialog(TypedPathDialog::Wanted::Folder);
    dialog.show();
    // The last component has 250 characters, within the 255 bytes that Linux file systems commonly
    // allow for a name, so the refusal is about a missing file and not about the length.
    const QString typed = QStringLiteral("/tmp/") + QString(250, u'x');
    auto* field = dialog.findChild<QLineEdit*>(QStringLiteral("pathLineEdit"));
    field->setText(typed);
    QTest::keyClick(field, Qt::Key_Return);
    // A refusal keeps the dialog open, so the user can correct the text.
    ASSERT_TRUE(dialog.isVisible());
    // problem() gives the whole message, while the label below may hold a shortened one.
    EXPECT_EQ(dialog.problem(), QString::fromUtf8("There is no file or folder at \u201c%1\u201d.").arg(typed));
    EXPECT_LE(dialog.width(), 760);
    const auto* label = dialog.findChild<QLabel*>(QStringLiteral("errorLabel"));
    // A label wraps at blanks, so its text stays inside only if each single word fits the width.
    // The unshortened path would be one word of 255 characters.
    for (const QString& word : label->text().split(u' '))
        EXPECT_LE(label->fontMetrics().horizontalAdvance(word), label->contentsRect().width()) << word.toStdString();
    EXPECT_TRUE(label->toolTip().contains(typed));
}

// Folders whose names are not valid UTF-8 are chosen in the add sheet's own file dialog by typing them, or typed in
// its field; the list tells them apart with the same escapes, and deleting one deletes that one.
TEST(AllowedScreenTest, FoldersNamedByBytesThatAreNotUtf8AreTypedListedApartAndDeletedExactly)
{
    QTemporaryDir folder;
    const QByteArray root = QFile::encodeName(folder.path());
    // The two folder names differ in one byte, and neither is valid UTF-8. Decoded carelessly,
    // both would turn into the same replacement character and could not be told apart.
    const QByteArray first = hx::test::writeTreeFile(root, "caf\xe9/a.com", "a");
    const QByteArray second = hx::test::writeTreeFile(root, "caf\xe8/b.com", "b");
    const QString shownRoot = PathText::escaped(root);
    AvAllowedVC screen;
    screen.show();
    AvAllowedTableDataSource* source = screen.tableDataSource();

    click(child<BoxButton>(&screen, "addBoxButton"));
    AvAllowedAddVC* sheet = screen.vcPopupAdd();
    ASSERT_NE(sheet, nullptr);
    // No chooser is set on this screen, so the click opens the real file dialog, which typePath()
    // then works by keyboard.
    child<QPushButton>(sheet, "entireFolderBrowseButton")->click();
    QFileDialog* dialog = hx::test::openFileDialog();
    ASSERT_NE(dialog, nullptr);
    // A file is typed first where a folder is wanted; the refusal leaves the dialog open, and the
    // same dialog is then used for the correct path.
    QPointer<TypedPathDialog> ask = hx::test::typePath(dialog, shownRoot + QStringLiteral("/caf\\xE9/a.com"));
    ASSERT_TRUE(ask);
    EXPECT_FALSE(ask->problem().isEmpty()) << "a file where a folder is wanted";
    QLineEdit* path = ask->findChild<QLineEdit*>(QStringLiteral("pathLineEdit"));
    // Typed with lower-case digits on purpose: the sheet is expected to show the path with \xE9,
    // the one spelling used in the list.
    path->setText(shownRoot + QStringLiteral("/caf\\xe9"));
    QTest::keyClick(path, Qt::Key_Return);
    // The pointer becomes null once the dialog object is deleted, which may need the event loop to
    // run, hence the wait.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return !ask; }));
    EXPECT_EQ(child<QLineEdit>(sheet, "entireFolderLineEdit")->text(), shownRoot + QStringLiteral("/caf\\xE9"));
    ASSERT_TRUE(sheet->isOkEnabled());
    click(child<BoxButton>(sheet, "okBoxButton"));

    click(child<BoxButton>(&screen, "addBoxButton"));
    sheet = screen.vcPopupAdd();
    ASSERT_NE(sheet, nullptr);
    auto* field = child<QLineEdit>(sheet, "entireFolderLineEdit");
    // The escaped text has to be compared as the bytes it stands for, so the stored folder is
    // recognised and refused as a duplicate; the next text differs from it in one digit and is
    // accepted.
    field->setText(shownRoot + QStringLiteral("/caf\\xE9"));
    EXPECT_FALSE(sheet->isOkEnabled()) << "already allowed";
    field->setText(shownRoot + QStringLiteral("/caf\\xE8"));
    ASSERT_TRUE(sheet->isOkEnabled());
    click(child<BoxButton>(sheet, "okBoxButton"));

    ASSERT_EQ(source->dataArray().size(), 2);
    EXPECT_EQ(cell(source, 0, QStringLiteral("Name")), shownRoot + QStringLiteral("/caf\\xE9"));
    EXPECT_EQ(cell(source, 1, QStringLiteral("Name")), shownRoot + QStringLiteral("/caf\\xE8"));
    EXPECT_TRUE(AvAllowedItem::skipPath(first));
    EXPECT_TRUE(AvAllowedItem::skipPath(second));

    // Row 0 is the folder with the byte E9. Deleting it must leave the other one, which is checked
    // by its bytes and through the matcher.
    auto* tickCell = qobject_cast<TableCellSwitchGeneric*>(
        child<QTableView>(&screen, "allowedTableView")->indexWidget(source->index(0, 0)));
    ASSERT_NE(tickCell, nullptr);
    tickCell->btnSwitch()->click();
    click(child<BoxButton>(&screen, "deleteBoxButton"));
    const QList<AvAllowedItem> left = AvAllowedItem::loadModels();
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().nameBytes(), root + "/caf\xe8");
    EXPECT_FALSE(AvAllowedItem::skipPath(first));
    EXPECT_TRUE(AvAllowedItem::skipPath(second));
    AvAllowedItem::deleteAll();
    // Removed by their bytes, since a name that is not valid UTF-8 does not survive being decoded
    // to a QString and encoded again.
    hx::test::removeTreeFolder(root + "/caf\xe9");
    hx::test::removeTreeFolder(root + "/caf\xe8");
}

// An allowed folder hides a threat from the scan; once the item is deleted on screen the next scan finds it.
TEST(AllowedScreenRealEngineTest, ADeletedItemIsScannedAgain)
{
    hx::test::RealEngine engine;
    ASSERT_TRUE(engine.ready());
    engine.manager().setScanWorkerCount(1);
    QTemporaryDir tree;
    const QByteArray eicar
        = hx::test::writeTreeFile(QFile::encodeName(tree.path()), "kept/eicar.com", hx::test::RealEngine::eicar());
    // Only the "kept" folder is allowed while the whole tree is scanned, so the scan has to skip a
    // part of what it walks.
    stored(tree.path() + QStringLiteral("/kept"), AvAllowedItem::AvAllowedTypeEntireFolder);

    AntivirusVC scanScreen(engine.manager(), ScanController::Options { tree.path() }, nullptr);
    scanScreen.setCustomScanChooser(
        std::make_unique<FixedScanChooser>(QList<QByteArray> { QFile::encodeName(tree.path()) }));
    scanScreen.show();
    ScanController& controller = scanScreen.scanController();
    QSignalSpy ended(&controller, &ScanController::scanEnded);
    auto scan = [&] {
        // The count is taken before the scan starts, so the second scan cannot be satisfied by the
        // signal of the first: it waits for the count to go from 1 to 2. After 60 seconds the wait
        // gives up and answers false.
        const qsizetype before = ended.count();
        controller.startCustomScanOfItems({ QFile::encodeName(tree.path()) });
        return TestEnvironment::waitFor([&] { return ended.count() > before; }, 60000);
    };
    ASSERT_TRUE(scan());
    // Nothing found here proves the point only together with the second scan, which finds the same
    // file once the item is gone.
    EXPECT_TRUE(controller.threatsTableSource()->tableDataArray().isEmpty());

    AvAllowedVC screen;
    screen.show();
    // Deleted through the page and not through the store, so the check covers what the user's
    // click does to later scans.
    click(child<BoxButton>(&screen, "selectAllBoxButton"));
    click(child<BoxButton>(&screen, "deleteBoxButton"));
    EXPECT_TRUE(AvAllowedItem::loadModels().isEmpty());

    ASSERT_TRUE(scan());
    ASSERT_EQ(controller.threatsTableSource()->tableDataArray().size(), 1);
    EXPECT_EQ(controller.threatsTableSource()->tableDataArray().first().value(ThreatRecord::FILE_PATH).toString(),
        QFile::decodeName(eicar));
}

TEST(AllowedScreenTest, AKeptPageShowsTheListAsStoredWhenItIsShownAgain)
{
    AvAllowedVC screen;
    screen.show();
    ASSERT_TRUE(screen.tableDataSource()->dataArray().isEmpty());
    // The same page object is hidden and shown again; it has to reload the store on being shown,
    // as nothing tells it about the new item.
    screen.hide();
    // Added elsewhere (the protection hub's own allowed-items screen) while this page was hidden.
    AvAllowedItem(QStringLiteral("/srv/builds"), AvAllowedItem::AvAllowedTypeEntireFolder).saveModel();
    screen.show();
    ASSERT_EQ(screen.tableDataSource()->dataArray().size(), 1);
    EXPECT_EQ(screen.tableDataSource()->dataArray().first().name, QStringLiteral("/srv/builds"));
    // With a row in the list there is something to select, so the button has to follow the
    // reloaded list too.
    EXPECT_TRUE(child<BoxButton>(&screen, "selectAllBoxButton")->isEnabled());
}

TEST(AllowedScreenTest, BackShowsOnlyWhileAHostListensAndTellsIt)
{
    // Declared before the screen and so destroyed after it, which keeps the delegate pointer valid
    // for as long as the screen lives.
    struct Host : HostedScreenDelegate
    {
        QWidget* backFrom = nullptr;
        void hostedScreenClickBack(QWidget* screen) override { backFrom = screen; }
    } host;
    AvAllowedVC screen;
    screen.show();
    auto* back = child<QPushButton>(&screen, "backButton");
    EXPECT_FALSE(back->isVisible()) << "as a tab of the main window there is nowhere to go back to";
    // Goes through a plain QWidget pointer, as a host that knows no more than that would; the
    // dynamic_cast then finds the HostedScreen part of the same object at run time.
    dynamic_cast<HostedScreen*>(static_cast<QWidget*>(&screen))->setHostedScreenDelegate(&host);
    ASSERT_TRUE(back->isVisible());
    back->click();
    // The screen passes itself along, so a host with several screens can tell which one was left.
    EXPECT_EQ(host.backFrom, &screen);
}
