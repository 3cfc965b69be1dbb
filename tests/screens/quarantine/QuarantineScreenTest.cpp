/*
 * Runs the quarantine screen against real files, real copies in the quarantine folder and the
 * stored records. A test first puts files away with quarantine(), then calls open(), and only then
 * uses the helpers that reach into the screen, because they all go through m_screen. Restore and
 * Delete run on a worker, so press() waits for the finished signal before a test looks at the
 * rows, the records, the disk and the message. Ticks and the clicked row are separate inputs, and
 * several tests check which one wins. The auto-remove sheet, the keyboard path and the factory
 * registration are covered too.
 */
#include "engine/module/HXAntivirus.h"
#include "engine/quarantine/AntivirusUtils.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "screens/AreaScreens.h"
#include "screens/quarantine/AntivirusQuarantineVC.h"
#include "screens/quarantine/QuarantineTableDataSource.h"
#include "screens/shared/AutoRemovePopupVC.h"
#include "support/TestEnvironment.h"
#include "uikit/ScreenFactory.h"
#include "uikit/buttons/BoxButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using hx::test::TestEnvironment;

namespace {

// Expected texts are looked up by key, so these checks follow the application's language and
// wording.
QString text(const char* key)
{
    return LocalString::forKey(QString::fromLatin1(key));
}

// A file that cannot be opened reads as empty, so a check against non-empty content also proves
// that the file is there.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes the parent folders first. A failed ASSERT here leaves only this helper; the calling test
// goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

// Paths of the copies as the stored records name them, in stored order, whether or not the copies
// still exist.
QStringList recordedCopies()
{
    QStringList paths;
    for (const QVariant& record : AppStorageManager::sharedManager().qurantinedThreats())
        paths << record.toMap().value(ThreatRecord::QURANTINED_FILE_PATH).toString();
    return paths;
}

class QuarantineScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The storage manager is shared, and the auto-remove test leaves 14 days in it. Zero is
        // the setting for which the screen says the history is never deleted.
        AppStorageManager::sharedManager().storeAvQuarantineAutoremoveDays(0);
    }

    QString path(const QString& name) const { return m_dir.path() + u'/' + name; }

    // Puts a real file through the real quarantine; answers the path of its quarantined copy.
    // With ticked, the record carries the tick of the results row it came from, as Clean Now's records do.
    QString quarantine(
        const QString& name, const QByteArray& content, std::optional<double> timestamp = 0.0, bool ticked = false)
    {
        // The file has to exist before its identity is captured below, and quarantining then takes
        // it away from this path.
        writeFile(path(name), content);
        QVariantMap record { { ThreatRecord::ACTION, QStringLiteral("Quarantine") },
            { ThreatRecord::ACTION_RESULT, QStringLiteral("None") },
            { ThreatRecord::THREAT_NAME, QStringLiteral("Eicar-Test-Signature") },
            { ThreatRecord::RISK_CATEGORY, QStringLiteral("virus") },
            { ThreatRecord::RISK_LEVEL, QStringLiteral("High") },
            { ThreatRecord::THREAT_DETAILS, QStringLiteral("test file") } };
        // Three cases: no value leaves the stamp out, 0.0 takes the next tick of m_clock, and any
        // other number is used as it is. Two default calls get 1700000001 and 1700000002, so the
        // later one is the newer.
        if (timestamp)
            record.insert(ThreatRecord::TIMESTAMP, *timestamp ? *timestamp : double(++m_clock));
        if (ticked)
            record.insert(QStringLiteral("SELECTED"), true);
        // The path goes in as the encoded bytes the file system uses, not as a QString.
        ThreatRecord::setFilePath(record, QFile::encodeName(path(name)));
        ThreatRecord::captureFileIdentity(record); // as the scan that found it does
        // Filled by the callback, which may come later; the wait below handles events until it
        // has. If it never comes, the check fails and an empty path is returned.
        std::optional<QVariantMap> done;
        AntivirusUtils().quarantineThreat(
            record, [&done](const QVariantMap& result, const QString&) { done = result; });
        EXPECT_TRUE(TestEnvironment::waitFor([&done] { return done.has_value(); }));
        EXPECT_FALSE(QFileInfo::exists(path(name)));
        return done ? done->value(ThreatRecord::QURANTINED_FILE_PATH).toString() : QString();
    }

    // Makes a new screen, which lists the copies present by then, so files are normally
    // quarantined before this call.
    AntivirusQuarantineVC& open()
    {
        m_screen = std::make_unique<AntivirusQuarantineVC>();
        m_screen->resize(900, 600);
        m_screen->show();
        return *m_screen;
    }

    // Valid only after open(), as are the helpers below that use the screen.
    QuarantineTableDataSource& rows() { return *m_screen->quarantineTableDataSource(); }
    // Column 1 of each row from the top down, so a comparison with a list checks the order as well
    // as the content.
    QStringList names()
    {
        QStringList shown;
        for (int row = 0; row < rows().rowCount(); ++row)
            shown << rows().index(row, 1).data().toString();
        return shown;
    }
    // The first row with that name, or -1 when there is none; for a name listed twice the second
    // row is never found.
    int rowOf(const QString& name) { return int(names().indexOf(name)); }
    // Presses the switch placed in column 0, as a user would. This changes the tick, not the
    // selection, and a second call takes the tick off again.
    void tick(const QString& name)
    {
        auto* cell = qobject_cast<TableCellSwitchAV*>(table()->indexWidget(rows().index(rowOf(name), 0)));
        ASSERT_NE(cell, nullptr) << name.toStdString();
        cell->btnSwitch()->click();
    }
    // Selects the row without touching its tick.
    void click(const QString& name) { table()->selectRow(rowOf(name)); }

    // BoxButton is the default because the action buttons are of that type; the control that takes
    // clicks and focus is its inner button().
    template <typename T = BoxButton> T* widget(const char* name)
    {
        return m_screen->findChild<T*>(QLatin1String(name));
    }
    QTableView* table() { return widget<QTableView>("quarantineTableView"); }
    // A hidden label counts as no message, whatever text it still holds.
    QString message()
    {
        return widget<QLabel>("resultLabel")->isVisible() ? widget<QLabel>("resultLabel")->text() : QString();
    }

    // Presses the button and waits for the run on the worker to end; the run must not finish while the click returns.
    void press(const char* button)
    {
        // Connected before the click so that the signal cannot be missed.
        QSignalSpy finished(m_screen.get(), &AntivirusQuarantineVC::actionFinished);
        widget(button)->button()->click();
        // Checked before any events are handled: the run has begun, its end is still to be
        // reported, and both actions are locked whichever was pressed.
        EXPECT_TRUE(m_screen->isRunning());
        EXPECT_FALSE(widget("restoreBoxButton")->isEnabled());
        EXPECT_FALSE(widget("deleteBoxButton")->isEnabled());
        ASSERT_TRUE(TestEnvironment::waitFor([&finished] { return finished.count() == 1; }));
        EXPECT_FALSE(m_screen->isRunning());
    }

    // Declared before the screen and so destroyed after it: the files are still there while the
    // screen is taken down.
    QTemporaryDir m_dir;
    std::unique_ptr<AntivirusQuarantineVC> m_screen;
    // Seconds since the epoch, counted up by one for each copy quarantined without a stamp of its
    // own.
    int m_clock = 1700000000;
};

} // namespace

TEST_F(QuarantineScreenTest, EmptyQuarantine)
{
    AntivirusQuarantineVC& screen = open();
    EXPECT_EQ(rows().rowCount(), 0);
    EXPECT_EQ(widget<QLabel>("riskCountLabel")->text(), QStringLiteral("0"));
    // With no rows there is nothing to tick, show, delete or restore.
    for (const char* button : { "selectAllBoxButton", "detailsBoxButton", "deleteBoxButton", "restoreBoxButton" })
        EXPECT_FALSE(widget(button)->isEnabled()) << button;
    EXPECT_EQ(widget<QLabel>("autoremoveLabel")->text(), text("Quarantine_history_will_never_be_deleted"));
    EXPECT_EQ(screen.getSelected().size(), 0);
}

TEST_F(QuarantineScreenTest, ListsEachCopyWithItsRecordNewestFirst)
{
    quarantine(QStringLiteral("older.exe"), "1");
    quarantine(QStringLiteral("newer.exe"), "2");
    // Stored without any time stamp, for the ordering check below.
    quarantine(QStringLiteral("untimed.exe"), "3", std::nullopt);
    // The same name quarantined twice: two copies, each paired with its own record by its exact path.
    QDir().mkpath(path(QStringLiteral("sub")));
    const QString first = quarantine(QStringLiteral("twin.doc"), "a");
    const QString second = quarantine(QStringLiteral("sub/twin.doc"), "b");
    // Equal file names must still give separate copies, or the second would replace the first.
    ASSERT_NE(first, second);
    // A copy that no record lists, and a record whose copy is gone.
    writeFile(AppConfig::avQuarantineURL() + QStringLiteral("/stray.bin"), "x");
    const QString gone = quarantine(QStringLiteral("gone.exe"), "4");
    ASSERT_TRUE(QFile::remove(gone));

    open();
    const QStringList shown = names();
    // older, newer, untimed, the two twins and the stray make six. The file without a record is
    // listed, while the record without a file is not.
    ASSERT_EQ(shown.size(), 6) << shown.join(u',').toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("gone.exe")));
    EXPECT_TRUE(shown.contains(QStringLiteral("stray.bin")));
    EXPECT_EQ(shown.count(QStringLiteral("twin.doc")), 2);
    // A record without a quarantine time counts as quarantined now, so it comes before the dated ones.
    EXPECT_LT(rowOf(QStringLiteral("untimed.exe")), rowOf(QStringLiteral("newer.exe")));
    EXPECT_LT(rowOf(QStringLiteral("newer.exe")), rowOf(QStringLiteral("older.exe")));
    EXPECT_EQ(widget<QLabel>("riskCountLabel")->text(), QStringLiteral("6"));

    // Both twins show the same name, so they are told apart by original path; the row from the sub
    // folder must carry the second copy's path.
    for (const QVariantMap& row : rows().dataArray()) {
        if (row.value(ThreatRecord::FILE_PATH).toString().endsWith(QStringLiteral("sub/twin.doc"))) {
            EXPECT_EQ(QuarantineTableDataSource::rowID(row), second);
        }
    }
    const int high = rowOf(QStringLiteral("older.exe"));
    EXPECT_EQ(rows().index(high, 2).data().toString(), QStringLiteral("Virus"));
    EXPECT_EQ(rows().index(high, 3).data().toString(), text("Risk_level_High"));
    // The date in the application language.
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    // older.exe has the first stamp of m_clock, 1700000001, so this text and the German one are
    // the same day in two formats.
    EXPECT_EQ(rows().index(high, 4).data().toString(), QStringLiteral("11/14/23"));
    LocalString::setAppLanguageCode(QStringLiteral("de"));
    EXPECT_EQ(rows().index(high, 4).data().toString(), QStringLiteral("14.11.23"));
    // The language is set for the whole application, so it is put back for the tests that follow.
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

TEST_F(QuarantineScreenTest, RestoreActsOnTickedRowsElseOnTheClickedRow)
{
    quarantine(QStringLiteral("a.exe"), "content a");
    quarantine(QStringLiteral("b.exe"), "content b");
    quarantine(QStringLiteral("c.exe"), "content c");
    open();

    // Nothing is ticked yet, so the clicked row is the one restored.
    click(QStringLiteral("a.exe"));
    press("restoreBoxButton");
    EXPECT_EQ(readFile(path(QStringLiteral("a.exe"))), QByteArray("content a"));
    // Newest first: c.exe was quarantined after b.exe.
    EXPECT_EQ(names(), QStringList({ QStringLiteral("c.exe"), QStringLiteral("b.exe") }));
    EXPECT_EQ(recordedCopies().size(), 2);
    // Says where the file is now.
    EXPECT_EQ(message(),
        text("Quarantine_restored_to").arg(QStringLiteral("a.exe"), QFileInfo(path(QStringLiteral("a.exe"))).path()));

    // With a row ticked, the clicked row is left alone.
    tick(QStringLiteral("b.exe"));
    // Selected while b.exe is ticked; c.exe must stay in quarantine, since ticks win over the
    // selection.
    click(QStringLiteral("c.exe"));
    press("restoreBoxButton");
    EXPECT_EQ(readFile(path(QStringLiteral("b.exe"))), QByteArray("content b"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("c.exe"))));
    EXPECT_EQ(names(), QStringList({ QStringLiteral("c.exe") }));
    EXPECT_EQ(recordedCopies().size(), 1);
    // The folder is counted as well as the records, so a copy left behind by a restore would show.
    EXPECT_EQ(QDir(AppConfig::avQuarantineURL()).entryList(QDir::Files).size(), 1);
}

// From the keyboard alone: Tab goes into the table and out of it to the buttons, the arrows pick a row, Space ticks
// it and Enter on Restore restores it.
TEST_F(QuarantineScreenTest, TheKeyboardAlonePicksARowTicksItAndReachesRestore)
{
    quarantine(QStringLiteral("a.exe"), "content a");
    quarantine(QStringLiteral("b.exe"), "content b");
    quarantine(QStringLiteral("c.exe"), "content c");
    open().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
    // Presses Tab on whatever has the focus until the target has it. Twelve presses is the limit,
    // so an unreachable control gives false instead of an endless loop.
    const auto tabTo = [](QWidget* target) {
        for (int presses = 0; presses < 12 && QApplication::focusWidget() != target; ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget() == target;
    };
    widget<QPushButton>("backButton")->setFocus();
    ASSERT_TRUE(tabTo(table()));
    EXPECT_EQ(table()->selectionModel()->selectedRows().value(0).row(), 0) << "the band shows where Space acts";

    // The rows are c, b, a, newest first, so one step down from row 0 is b.exe.
    QTest::keyClick(table(), Qt::Key_Down);
    EXPECT_EQ(table()->selectionModel()->selectedRows().value(0).row(), rowOf(QStringLiteral("b.exe")));
    QTest::keyClick(table(), Qt::Key_Space);
    ASSERT_EQ(rows().getSelected().size(), 1);
    EXPECT_EQ(rows().getSelected().first().value(ThreatRecord::FILE_PATH).toString(), path(QStringLiteral("b.exe")));

    // Tab must not step from cell to cell, or the buttons could not be reached from the table.
    QTest::keyClick(table(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), table()) << "Tab leaves the table";
    ASSERT_TRUE(tabTo(widget("restoreBoxButton")->button()));
    // One spy serves both restores of this test, so the second wait looks for a count of 2.
    QSignalSpy finished(m_screen.get(), &AntivirusQuarantineVC::actionFinished);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitFor([&finished] { return finished.count() == 1; }));
    EXPECT_EQ(readFile(path(QStringLiteral("b.exe"))), QByteArray("content b"));
    EXPECT_EQ(names(), QStringList({ QStringLiteral("c.exe"), QStringLiteral("a.exe") }));
    EXPECT_EQ(QApplication::focusWidget(), table()) << "not the disabled Restore: the list, where the next row is";

    // Steps away first: tabTo returns true at once when its target already has the focus, which
    // would prove nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_TRUE(tabTo(table())) << "Shift+Tab and Tab come back round to the table";

    // The last rows restored, the keyboard goes to Back, the one control left that does something.
    QTest::keyClick(table(), Qt::Key_Space);
    // Two rows are left, so Space, Down, Space ticks them both.
    QTest::keyClick(table(), Qt::Key_Down);
    QTest::keyClick(table(), Qt::Key_Space);
    ASSERT_EQ(rows().getSelected().size(), 2);
    ASSERT_TRUE(tabTo(widget("restoreBoxButton")->button()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_TRUE(TestEnvironment::waitFor([&finished] { return finished.count() == 2; }));
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), widget<QPushButton>("backButton"));
}

// The "Change" link is a Tab stop that shows a ring when it has the keyboard, and Return opens its sheet.
TEST_F(QuarantineScreenTest, TheChangeLinkShowsItsFocusAndTakesReturn)
{
    open().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_screen.get()));
    auto* change = widget<QPushButton>("changeButton");
    widget<QPushButton>("backButton")->setFocus();
    // Taken while Back has the focus, as the picture to compare with once the link has it.
    const QImage unfocused = change->grab().toImage();
    for (int presses = 0; presses < 12 && QApplication::focusWidget() != change; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), change);
    EXPECT_NE(change->grab().toImage(), unfocused) << "a ring shows where the keyboard is";
    QTest::keyClick(change, Qt::Key_Return);
    ASSERT_NE(m_screen->autoremovePopup(), nullptr);
    // Closes the sheet again before the test ends.
    m_screen->autoremovePopup()->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
}

TEST_F(QuarantineScreenTest, CopiesCleanedFromTickedResultsOpenUnticked)
{
    // Both records carry the tick from the results list. If the screen took it over, Restore would
    // act on a.exe and b.exe together instead of on the clicked row alone.
    quarantine(QStringLiteral("a.exe"), "content a", 0.0, true);
    quarantine(QStringLiteral("b.exe"), "content b", 0.0, true);
    open();

    click(QStringLiteral("a.exe"));
    press("restoreBoxButton");
    EXPECT_EQ(readFile(path(QStringLiteral("a.exe"))), QByteArray("content a"));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("b.exe")))) << "only the clicked row is restored";
    EXPECT_EQ(names(), QStringList({ QStringLiteral("b.exe") }));
}

TEST_F(QuarantineScreenTest, FailedRestoresKeepTheirRowsAndSayWhy)
{
    quarantine(QStringLiteral("fine.exe"), "fine");
    quarantine(QStringLiteral("taken.exe"), "quarantined");
    QDir().mkpath(path(QStringLiteral("removed")));
    // Its original folder is removed below, so this copy has a record but no place to go back to.
    const QString orphan = quarantine(QStringLiteral("removed/lost.exe"), "lost");
    writeFile(AppConfig::avQuarantineURL() + QStringLiteral("/stray.bin"), "x");
    // A file now in the place of the quarantined one, and a folder that is gone.
    writeFile(path(QStringLiteral("taken.exe")), "the user's new file");
    ASSERT_TRUE(QDir(path(QStringLiteral("removed"))).removeRecursively());

    open();
    // Ticks all four rows: the stray and lost.exe will fail, fine.exe and taken.exe will come
    // back.
    widget("selectAllBoxButton")->button()->click();
    press("restoreBoxButton");

    EXPECT_EQ(readFile(path(QStringLiteral("fine.exe"))), QByteArray("fine"));
    // Never written over: the restored file comes back beside it under the naming rule's name.
    EXPECT_EQ(readFile(path(QStringLiteral("taken.exe"))), QByteArray("the user's new file"));
    EXPECT_EQ(readFile(path(QStringLiteral("taken (copy).exe"))), QByteArray("quarantined"));
    // The folder is not made again; the copy and its record stay.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("removed"))));
    EXPECT_TRUE(QFileInfo::exists(orphan));
    // Only the two failures stay listed, and the stray, which has no record and so no stamp,
    // stands above the dated one.
    EXPECT_EQ(names(), QStringList({ QStringLiteral("stray.bin"), QStringLiteral("lost.exe") }));
    EXPECT_EQ(recordedCopies(), QStringList({ orphan }));

    const QStringList lines = message().split(u'\n');
    // One line for the count, two for the failures and two for the restored files.
    ASSERT_EQ(lines.size(), 5) << message().toStdString();
    EXPECT_EQ(lines.at(0), text("Quarantine_restore_failed_count").arg(2).arg(4));
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("stray.bin")));
    EXPECT_TRUE(lines.at(1).contains(text("Quarantine_error_no_record")));
    EXPECT_TRUE(lines.at(2).contains(QStringLiteral("lost.exe")));
    const QString folder = QFileInfo(path(QStringLiteral("fine.exe"))).path();
    // The lines after the failures are searched together, so the order of the two restored files
    // does not matter.
    EXPECT_TRUE(lines.mid(3).contains(text("Quarantine_restored_to").arg(QStringLiteral("fine.exe"), folder)));
    EXPECT_TRUE(lines.mid(3).contains(
        text("Quarantine_restored_as").arg(QStringLiteral("taken.exe"), QStringLiteral("taken (copy).exe"), folder)));
    // The failed rows stay ticked, ready for another try or for Delete.
    EXPECT_EQ(m_screen->getSelected().size(), 2);
    // Both remaining rows are ticked, which is all of them, so the button now offers to clear the
    // ticks.
    EXPECT_EQ(widget("selectAllBoxButton")->titleString(), text("Deselect All"));
}

TEST_F(QuarantineScreenTest, RestoreRefusesAFolderReplacedByALink)
{
    QDir().mkpath(path(QStringLiteral("docs")));
    const QString copy = quarantine(QStringLiteral("docs/report.exe"), "malware");
    QTemporaryDir victim;
    ASSERT_TRUE(QDir(path(QStringLiteral("docs"))).removeRecursively());
    // Made after quarantining, so the recorded path now leads through the link into another
    // folder. A restore that followed it would write there.
    ASSERT_TRUE(QFile::link(victim.path(), path(QStringLiteral("docs"))));

    open();
    click(QStringLiteral("report.exe"));
    press("restoreBoxButton");
    // Nothing was written through the link, and the copy and its record are kept.
    EXPECT_TRUE(QDir(victim.path()).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(recordedCopies(), QStringList({ copy }));
    EXPECT_EQ(names(), QStringList({ QStringLiteral("report.exe") }));
    EXPECT_TRUE(message().contains(QStringLiteral("report.exe")));
    // Plain English text on purpose: it checks the singular form, with 1 of 1.
    EXPECT_TRUE(message().startsWith(QStringLiteral("1 of 1 file could not be restored:"))) << message().toStdString();
}

TEST_F(QuarantineScreenTest, DeleteRemovesCopiesAndRecords)
{
    const QString kept = quarantine(QStringLiteral("kept.exe"), "1");
    const QString deleted = quarantine(QStringLiteral("deleted.exe"), "2");
    const QString vanishing = quarantine(QStringLiteral("vanishing.exe"), "3");
    const QString stray = AppConfig::avQuarantineURL() + QStringLiteral("/stray.bin");
    // A copy without a record; the three rows deleted below also include one with both and one
    // whose copy is gone.
    writeFile(stray, "x");
    open();

    // The copy removed by hand after the list was made still goes with its record.
    ASSERT_TRUE(QFile::remove(vanishing));
    for (const char* name : { "deleted.exe", "vanishing.exe", "stray.bin" })
        tick(QLatin1String(name));
    press("deleteBoxButton");

    EXPECT_EQ(names(), QStringList({ QStringLiteral("kept.exe") }));
    EXPECT_EQ(recordedCopies(), QStringList({ kept }));
    EXPECT_FALSE(QFileInfo::exists(deleted));
    EXPECT_FALSE(QFileInfo::exists(stray));
    EXPECT_TRUE(QFileInfo::exists(kept));
    // Deleting must not put the file back at its original place either.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("deleted.exe"))));
    // A copy that was already missing does not count as a failure, so nothing is reported.
    EXPECT_TRUE(message().isEmpty());
}

TEST_F(QuarantineScreenTest, DeleteNeverFollowsALinkInTheQuarantineFolder)
{
    QTemporaryDir victim;
    writeFile(victim.path() + QStringLiteral("/precious.txt"), "keep me");
    // Nothing is quarantined in this test, so the folder may not exist yet, and the link could not
    // be made without it.
    QDir().mkpath(AppConfig::avQuarantineURL());
    const QString link = AppConfig::avQuarantineURL() + QStringLiteral("/link.txt");
    ASSERT_TRUE(QFile::link(victim.path() + QStringLiteral("/precious.txt"), link));
    open();
    tick(QStringLiteral("link.txt"));
    press("deleteBoxButton");
    EXPECT_EQ(readFile(victim.path() + QStringLiteral("/precious.txt")), QByteArray("keep me"));
    // The link itself goes.
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(names().isEmpty());
}

TEST_F(QuarantineScreenTest, SelectAllTitleFollowsTheTicks)
{
    quarantine(QStringLiteral("a.exe"), "1");
    quarantine(QStringLiteral("b.exe"), "2");
    open();
    BoxButton* selectAll = widget("selectAllBoxButton");
    EXPECT_EQ(selectAll->titleString(), text("lb_SellectAll"));
    tick(QStringLiteral("a.exe"));
    // One of two rows is ticked: the title changes only when all of them are.
    EXPECT_EQ(selectAll->titleString(), text("lb_SellectAll"));
    EXPECT_TRUE(widget("detailsBoxButton")->isEnabled());
    tick(QStringLiteral("b.exe"));
    EXPECT_EQ(selectAll->titleString(), text("Deselect All"));
    // With every row ticked the same button clears them, and the next press ticks both again.
    selectAll->button()->click();
    EXPECT_EQ(m_screen->getSelected().size(), 0);
    EXPECT_EQ(selectAll->titleString(), text("lb_SellectAll"));
    EXPECT_FALSE(widget("restoreBoxButton")->isEnabled());
    selectAll->button()->click();
    EXPECT_EQ(m_screen->getSelected().size(), 2);
}

TEST_F(QuarantineScreenTest, AutoRemovePeriodIsStoredShownAndApplied)
{
    const double now = double(QDateTime::currentSecsSinceEpoch());
    // One day past the 14 days chosen below and, for the next file, one day short of them, so only
    // this one may be removed.
    const QString old = quarantine(QStringLiteral("old.exe"), "1", now - 15 * 86400.0);
    const QString recent = quarantine(QStringLiteral("recent.exe"), "2", now - 13 * 86400.0);
    open();
    QLabel* label = widget<QLabel>("autoremoveLabel");
    EXPECT_EQ(label->text(), text("Quarantine_history_will_never_be_deleted"));

    widget<QPushButton>("changeButton")->click();
    AutoRemovePopupVC* sheet = m_screen->autoremovePopup();
    ASSERT_NE(sheet, nullptr);
    auto* never = sheet->findChild<QRadioButton*>(QStringLiteral("neverRadioButton"));
    auto* custom = sheet->findChild<QRadioButton*>(QStringLiteral("customRadioButton"));
    auto* days = sheet->findChild<QSpinBox*>(QStringLiteral("customDaysSpinBox"));
    EXPECT_TRUE(never->isChecked());
    // The number of days can be edited only while the custom choice is on.
    EXPECT_FALSE(days->isEnabled());
    custom->click();
    EXPECT_TRUE(days->isEnabled());
    days->setValue(14);
    sheet->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
    EXPECT_EQ(AppStorageManager::sharedManager().getAvQuarantineAutoremoveDays(), 14);
    EXPECT_EQ(label->text(),
        text("ManageQuarantine_InitializeComponent_Delete_quarantined_risks_older_than__0__days").arg(14));
    // The sheet goes away some time after OK, so the test waits before opening it again.
    EXPECT_TRUE(TestEnvironment::waitFor([this] { return m_screen->autoremovePopup() == nullptr; }));

    // Cancel stores nothing; the sheet opens on the stored period.
    widget<QPushButton>("changeButton")->click();
    sheet = m_screen->autoremovePopup();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->findChild<QRadioButton*>(QStringLiteral("customRadioButton"))->isChecked());
    EXPECT_EQ(sheet->findChild<QSpinBox*>(QStringLiteral("customDaysSpinBox"))->value(), 14);
    // Picks another choice and then cancels; the stored 14 must survive.
    sheet->findChild<QRadioButton*>(QStringLiteral("neverRadioButton"))->click();
    sheet->findChild<QPushButton*>(QStringLiteral("cancelButton"))->click();
    EXPECT_EQ(AppStorageManager::sharedManager().getAvQuarantineAutoremoveDays(), 14);

    // The module's periodic check applies the stored period.
    HXAntivirusServices services = HXAntivirusServices::defaults();
    // The check runs on the real clock, the one both stamps were counted back from.
    services.now = [] { return QDateTime::currentDateTime(); };
    HXAntivirus(services).checkAntivirusQurantinedThreats();
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(recent));
    // The old copy's record has to go together with its file.
    EXPECT_EQ(recordedCopies(), QStringList({ recent }));
}

TEST_F(QuarantineScreenTest, DetailsShowTheClickedRowElseTheFirstTicked)
{
    quarantine(QStringLiteral("first.exe"), "1");
    quarantine(QStringLiteral("second.exe"), "2");
    open();
    // Reads the sheet afresh at each call, so it follows whichever row is shown now, and gives an
    // empty string when there is no sheet.
    const auto shownName = [this] {
        ThreatDetailsVC* sheet = m_screen->threatDetailsPopupVC();
        return sheet ? sheet->findChild<QLabel*>(QStringLiteral("threatNameLabel"))->text() : QString();
    };

    // No row has been clicked, so Details falls back to the ticked one.
    tick(QStringLiteral("first.exe"));
    widget("detailsBoxButton")->button()->click();
    EXPECT_EQ(shownName(), QStringLiteral("first.exe"));
    ThreatDetailsVC* sheet = m_screen->threatDetailsPopupVC();
    sheet->clickClose();
    EXPECT_FALSE(sheet->isVisible());

    // first.exe is still ticked, yet the clicked row wins. This is the reverse of Restore, where
    // ticks come first.
    click(QStringLiteral("second.exe"));
    widget("detailsBoxButton")->button()->click();
    EXPECT_EQ(shownName(), QStringLiteral("second.exe"));
}

TEST(QuarantineScreens, AreRegisteredUnderTheirInterfaceNames)
{
    // A factory of its own, so only what this one call registers can be found. The screens it
    // makes have no parent, so the unique_ptrs delete them.
    ScreenFactory factory;
    screens::registerQuarantineScreens(factory);
    const std::unique_ptr<QWidget> screen(
        factory.make(QStringLiteral("AntivirusQuarantine"), QStringLiteral("AntivirusQuarantineVC")));
    EXPECT_NE(qobject_cast<AntivirusQuarantineVC*>(screen.get()), nullptr);
    const std::unique_ptr<QWidget> sheet(
        factory.make(QStringLiteral("AntivirusQuarantine"), QStringLiteral("AvQuarantineAutoRemovePopupVC")));
    EXPECT_NE(qobject_cast<AutoRemovePopupVC*>(sheet.get()), nullptr);
}

TEST_F(QuarantineScreenTest, ALongRunOfFailuresNamesTheFirstOnes)
{
    // None of these files has a record, so each restore must fail.
    for (int i = 0; i < 8; ++i)
        writeFile(AppConfig::avQuarantineURL() + QStringLiteral("/stray%1.bin").arg(i), "x");
    open();
    widget("selectAllBoxButton")->button()->click();
    press("restoreBoxButton");
    const QStringList lines = message().split(u'\n');
    // One line for the count, five for the first failures and one for the rest: 8 - 5 = 3 are only
    // counted.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_EQ(lines.first(), text("Quarantine_restore_failed_count").arg(8).arg(8));
    EXPECT_EQ(lines.last(), text("Quarantine_more_failures").arg(3));
    // Failures left out of the message keep their ticks too.
    EXPECT_EQ(m_screen->getSelected().size(), 8);
}
