/*
 * Exercises the scan results view with threat rows made by hand, with no scan behind them, and
 * checks what the user reads, what stays on disk and what the history keeps. The fixture owns the
 * row source, the manager and the view, and connects them by address. A test fills the source,
 * calls viewDidAppear() so that the view takes the rows in, then clicks buttons or sets scan facts
 * and reads labels, rows and files back. Cleaning goes on after the click returns, so tests wait
 * for cleanNowFinished before they look at results. The application language outlives the fixture,
 * so tests that change it set English again.
 */
#include "engine/bridge/AvManager.h"
#include "engine/history/AvHistoryItem.h"
#include "engine/quarantine/ThreatRecord.h"
#include "foundation/AppConfig.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "screens/scan/AntivirusResultsVC.h"
#include "screens/scan/ScanHistoryWriter.h"
#include "screens/scan/ThreatsTableDataSource.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"
#include "uikit/buttons/BoxButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

namespace {

// The file's identity is taken at the moment of this call, so a test that later compares or
// changes the file must create it first. Tests that only look at texts and buttons pass paths they
// never create.
QVariantMap threatAt(const QString& path)
{
    // Action and result both start as "None" and the time stamp as 1.0, values the cleaning test
    // relies on: the view must replace the action with its default, and a successful quarantine
    // must write a later time.
    QVariantMap record { { ThreatRecord::THREAT_NAME, QStringLiteral("Eicar-Test-Signature") },
        { ThreatRecord::ACTION, QStringLiteral("None") }, { ThreatRecord::RISK_CATEGORY, QStringLiteral("Virus") },
        { ThreatRecord::RISK_LEVEL, QStringLiteral("High") }, { ThreatRecord::ACTION_RESULT, QStringLiteral("None") },
        { ThreatRecord::TIMESTAMP, 1.0 }, { ThreatRecord::THREAT_DETAILS, QStringLiteral("Virus.Eicar") } };
    ThreatRecord::setFilePath(record, QFile::encodeName(path));
    // Comes after setFilePath(), because the record is all this call gets to find the file by.
    ThreatRecord::captureFileIdentity(record); // as the scan that found it does
    return record;
}

// A results view over a source of threat rows, with a history entry for the scan.
class ResultsTest : public ::testing::Test
{
protected:
    // The manager gets a temporary folder as its location, so each test has one of its own that
    // disappears with the fixture.
    ResultsTest()
        : manager(AvManager::Locations { folder.path(), folder.path() + QStringLiteral("/ENGINE.KEY"), QString() })
    {
        // The test keeps its own shared pointer to the entry, so it can look up the stored copy by
        // modelID after cleaning.
        history = std::make_shared<AvHistoryItem>(QStringLiteral("Quick"), AvHistoryItem::AvHistoryRunTypeManual);
        manager.setActiveScanHistory(history);
        results.setAvManager(&manager);
        results.setThreatsTableSource(&source);
        // Both calls matter: isVisible() is false for a child of a window that was not shown, and
        // the column test measures widths that follow from this size.
        results.resize(900, 560);
        results.show();
    }

    // Opening for writing truncates, so a second call with the same name replaces the content. The
    // cleaning test uses that to change a file after its row was made. The data is on disk on
    // return, since the QFile closes as it goes out of scope.
    QString makeFile(const QString& name, const QByteArray& content = "infected")
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        // An expectation and not an assertion, because GoogleTest's fatal assertions need a
        // function that returns void.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Finds a control at any depth below the view by its type and object name. It gives null when
    // either does not match, and labelText() uses the result unchecked, so names here must follow
    // the view's.
    template <typename T> T* child(const char* name) { return results.findChild<T*>(QLatin1String(name)); }
    QString labelText(const char* name) { return child<QLabel>(name)->text(); }

    // The order of these members counts. The manager's initialiser reads folder.path(), so the
    // folder has to exist first; the view comes last, so it is destroyed first, while the source
    // and the manager it was given are still there.
    QTemporaryDir folder;
    AvManager manager;
    std::shared_ptr<AvHistoryItem> history;
    ThreatsTableDataSource source;
    AntivirusResultsVC results;
};

} // namespace

// Six rows cover the ways a row can end: quarantined, removed, quarantine failed, ignored, left
// without action, and removal refused because the file changed. Results are compared by position,
// so the order of the files, the actions and the expected lists must stay the same.
TEST_F(ResultsTest, CleanNowCarriesOutEachActionAFailingRowIsFailedAndTheHistoryCountsOnlyDone)
{
    // The files come before the rows, since threatAt() records each file's identity as it is then.
    const QString quarantined = makeFile(QStringLiteral("quarantine-me.exe"));
    const QString removed = makeFile(QStringLiteral("remove-me.exe"));
    const QString vanished = makeFile(QStringLiteral("swapped.exe"));
    const QString ignored = makeFile(QStringLiteral("ignore-me.exe"));
    const QString untouched = makeFile(QStringLiteral("no-action.exe"));
    const QString changed = makeFile(QStringLiteral("changed.exe"));
    source.setTableDataArray({ threatAt(quarantined), threatAt(removed), threatAt(vanished), threatAt(ignored),
        threatAt(untouched), threatAt(changed) });
    results.viewDidAppear();
    // Every row is ticked with the default action; then each gets its own.
    const QStringList actions { QStringLiteral("Quarantine"), QStringLiteral("Remove"), QStringLiteral("Quarantine"),
        QStringLiteral("Ignore"), QStringLiteral("None"), QStringLiteral("Remove") };
    // This is a copy: the new actions reach the view's source only when the whole list is set
    // again below.
    QList<QVariantMap> rows = source.tableDataArray();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].value(ThreatRecord::ACTION).toString(), QStringLiteral("Quarantine"));
        rows[i].insert(ThreatRecord::ACTION, actions.at(i));
    }
    source.setTableDataArray(rows);
    // The file is replaced by a folder after the scan: it cannot be moved.
    ASSERT_TRUE(QFile::remove(vanished));
    // Something still exists at the path, so this row tests a path that holds the wrong kind of
    // thing, not one that is merely missing.
    ASSERT_TRUE(QDir().mkdir(vanished));
    // Another file is rewritten after the scan: it is no longer the file that was found.
    makeFile(QStringLiteral("changed.exe"), "rewritten with other content");

    // The spy has to exist before the click, or a signal sent early would be lost.
    QSignalSpy finished(&results, &AntivirusResultsVC::cleanNowFinished);
    QTest::mouseClick(child<BoxButton>("cleanNowBoxButton")->button(), Qt::LeftButton);
    // Checked before the event loop runs again: the click has started the work but not finished
    // it, and Done stays disabled until it has.
    EXPECT_TRUE(results.isCleaning());
    EXPECT_FALSE(child<BoxButton>("doneBoxButton")->isEnabled());
    // wait() answers only to a signal that arrives after it is called, and gives up after ten
    // seconds.
    ASSERT_TRUE(finished.wait(10000));

    QStringList outcome;
    for (const QVariantMap& row : source.tableDataArray())
        outcome << row.value(ThreatRecord::ACTION_RESULT).toString();
    // "Ignore" counts as done although it leaves the file alone, while "None" means the row was
    // not worked on at all and keeps its first result.
    EXPECT_EQ(outcome, (QStringList { "Done", "Done", "Failed", "Done", "None", "Failed" }));
    // A failed row says why in its result cell, as the quarantine screen does.
    const QList<QVariantMap> cleaned = source.tableDataArray();
    // Only the start is compared, because the sentence goes on with the cause.
    const QString quarantineFailed = ThreatsTableDataSource::actionResultText(cleaned.at(2));
    EXPECT_TRUE(quarantineFailed.startsWith(QStringLiteral("Failed: it could not be moved to quarantine")))
        << quarantineFailed.toStdString();
    const QString removeFailed = ThreatsTableDataSource::actionResultText(cleaned.at(5));
    EXPECT_TRUE(removeFailed.startsWith(QStringLiteral("Failed: it could not be deleted")))
        << removeFailed.toStdString();
    EXPECT_EQ(ThreatsTableDataSource::actionResultText(cleaned.at(0)), QStringLiteral("Done"));
    // What each row leaves on disk: the first two originals are gone, the folder put in place of
    // the third is untouched, and the changed file survives because its content is no longer what
    // was found.
    EXPECT_FALSE(QFile::exists(quarantined));
    EXPECT_FALSE(QFile::exists(removed));
    EXPECT_TRUE(QFileInfo(vanished).isDir());
    EXPECT_TRUE(QFile::exists(ignored));
    EXPECT_TRUE(QFile::exists(untouched));
    EXPECT_TRUE(QFile::exists(changed));

    // A successful quarantine writes the path of the copy into the row. The stored quarantine list
    // must name the same copy, and must hold one record, so the failed quarantine of the third row
    // left none behind.
    const QVariantMap first = source.tableDataArray().first();
    const QString copy = first.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
    EXPECT_TRUE(copy.startsWith(AppConfig::avQuarantineURL()));
    EXPECT_TRUE(QFile::exists(copy));
    const QVariantList listed = AppStorageManager::sharedManager().qurantinedThreats();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed.first().toMap().value(ThreatRecord::QURANTINED_FILE_PATH).toString(), copy);
    // The row was made with a time of 1, so a larger value shows that it was stamped again.
    EXPECT_GT(first.value(ThreatRecord::TIMESTAMP).toULongLong(), 1u);

    // Three of six: quarantined, removed and ignored. The two failures and the row without action
    // do not count, and the stored history must give the same number.
    EXPECT_TRUE(labelText("riskCleanedLabel").endsWith(QStringLiteral(": 3")));
    EXPECT_FALSE(child<BoxButton>("cleanNowBoxButton")->isVisible());
    EXPECT_FALSE(child<QComboBox>("actionsComboBox")->isVisible());
    EXPECT_TRUE(child<BoxButton>("doneBoxButton")->isEnabled());

    // History goes through a writer of its own; without the flush the entry could be read before
    // the cleaning result is stored.
    ScanHistoryWriter::instance().flush();
    const std::optional<AvHistoryItem> stored = AvHistoryItem::loadModelById(history->modelID);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->risksCleaned, 3);
    AvHistoryItem reloaded = *stored;
    // The threats are loaded in a step of their own, after the entry itself.
    reloaded.loadModelThreats();
    QList<qint64> codes;
    // A missing result becomes -9, which is none of the expected codes, so it cannot pass for the
    // 0 of a row that was not cleaned.
    for (const AvHistoryItemThreat& threat : *reloaded.threats)
        codes << threat.cleaningResults.value_or(-9);
    // Row by row: 2 for quarantined, 3 for removed, 1 for ignored. A failed row and a row without
    // action share 0, so the code alone does not tell them apart.
    EXPECT_EQ(codes, (QList<qint64> { 2, 3, 0, 1, 0, 0 }));

    // Done also ends the manager's hold on the active entry, which the next scan would otherwise
    // find still set.
    QTest::mouseClick(child<BoxButton>("doneBoxButton")->button(), Qt::LeftButton);
    EXPECT_EQ(manager.activeScanHistory(), nullptr);
}

TEST_F(ResultsTest, CleanNowFromTheKeyboardLeavesTheFocusOnDone)
{
    source.setTableDataArray({ threatAt(makeFile(QStringLiteral("one.exe"))) });
    results.viewDidAppear();
    // QApplication::focusWidget() is null while no window of the application is active, so the
    // test has to wait for activation before focus means anything.
    results.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&results));
    QPushButton* cleanNow = child<BoxButton>("cleanNowBoxButton")->button();
    cleanNow->setFocus(Qt::TabFocusReason);
    QSignalSpy finished(&results, &AntivirusResultsVC::cleanNowFinished);
    // Space presses the focused button, so cleaning starts without the mouse and the focus is on a
    // button that is about to be hidden.
    QTest::keyClick(cleanNow, Qt::Key_Space);
    ASSERT_TRUE(finished.wait(10000));
    // The clean controls are gone: the keyboard is on what is left to do, with its ring, not on a hidden control.
    EXPECT_EQ(QApplication::focusWidget(), child<BoxButton>("doneBoxButton")->button());
}

// A failed row's result is a long sentence. It never squeezes the path, never runs past the table's edge (where a
// table scrolled sideways would show it without its start), and always starts with the word that says it failed.
TEST_F(ResultsTest, ALongFailureKeepsThePathInSightAndStartsWithFailed)
{
    // The rows already carry the result "Failed" and a cause, so nothing is cleaned here: the
    // sentence shown is built from those two values alone. The files need not exist.
    QList<QVariantMap> rows;
    for (const char* cause : { "OtherOwner", "Changed" }) {
        QVariantMap row = threatAt(
            QStringLiteral("/tmp/walk-shared/other-user/") + QLatin1String(cause) + QStringLiteral("-eicar.com"));
        row.insert(ThreatRecord::ACTION, QStringLiteral("Quarantine"));
        row.insert(ThreatRecord::ACTION_RESULT, QStringLiteral("Failed"));
        row.insert(ThreatRecord::FAILURE_CAUSE, QLatin1String(cause));
        rows.append(row);
    }
    // Both languages go through the same checks, because the width a sentence needs depends on its
    // wording.
    for (const char* language : { "en", "de" }) {
        SCOPED_TRACE(language);
        LocalString::setAppLanguageCode(QLatin1String(language));
        source.setTableDataArray(rows);
        results.viewDidAppear();
        // Lets pending layout and resize events run, so that the widths measured next are the
        // final ones.
        QCoreApplication::processEvents();
        auto* table = child<QTableView>("threatsTableView");
        ASSERT_NE(table, nullptr);
        const QHeaderView* header = table->horizontalHeader();
        const int viewport = table->viewport()->width();
        // A scroll range of 0 means that there is nothing to scroll to sideways.
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0) << "every column within the table";
        // At least three tenths of the visible width in whole pixels: a viewport of 850 gives 850
        // * 3 / 10 = 255.
        EXPECT_GE(header->sectionSize(ThreatsTableDataSource::FilePath), viewport * 3 / 10);
        const QString failed = LocalString::forKey(QStringLiteral("Failed")) + u':';
        // The column must be wider than the translated word with its colon, so that this word is
        // readable even when the rest of the sentence is cut.
        EXPECT_GT(
            header->sectionSize(ThreatsTableDataSource::ActionResult), table->fontMetrics().horizontalAdvance(failed));
        for (int row = 0; row < rows.size(); ++row) {
            const QModelIndex cell = source.index(row, ThreatsTableDataSource::ActionResult);
            EXPECT_TRUE(cell.data().toString().startsWith(failed)) << cell.data().toString().toStdString();
            EXPECT_EQ(cell.data(Qt::ToolTipRole), cell.data()) << "the whole sentence in the tool tip";
        }
    }
    // Runs after the loop, with German still set and the rows still in the source. Row 1 is the
    // one with the cause "Changed", which supplies the part in brackets.
    EXPECT_EQ(source.index(1, ThreatsTableDataSource::ActionResult).data().toString(),
        QStringLiteral("Fehlgeschlagen: die Datei konnte nicht in die Quarantäne verschoben werden (die Datei hat sich "
                       "seit dem Fund geändert)"));
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

// Follows the buttons through an empty table, all rows ticked, one unticked, none ticked, and a
// row that is selected but not ticked.
TEST_F(ResultsTest, TheButtonsFollowTheRowsAndTheirTicks)
{
    results.viewDidAppear();
    auto* selectAll = child<BoxButton>("selectAllBoxButton");
    EXPECT_FALSE(child<BoxButton>("cleanNowBoxButton")->isEnabled());
    EXPECT_FALSE(child<BoxButton>("riskDetailsBoxButton")->isEnabled());
    EXPECT_FALSE(selectAll->isEnabled());
    EXPECT_EQ(selectAll->titleString(), QStringLiteral("Select all"));

    // The rows come in without a tick; the second viewDidAppear() ticks them, and the button then
    // offers the opposite.
    source.setTableDataArray({ threatAt(QStringLiteral("/tmp/a")), threatAt(QStringLiteral("/tmp/b")) });
    results.viewDidAppear();
    EXPECT_TRUE(child<BoxButton>("cleanNowBoxButton")->isEnabled());
    EXPECT_EQ(selectAll->titleString(), QStringLiteral("Deselect all"));
    EXPECT_TRUE(child<QCheckBox>("selectAllCheckBox")->isChecked());

    QVariantMap second = source.tableDataArray().at(1);
    second.insert(QStringLiteral("SELECTED"), false);
    // The source is changed behind the view's back here, so refreshUI() has to be called for the
    // title to follow.
    source.replaceRow(1, second);
    results.refreshUI();
    EXPECT_EQ(selectAll->titleString(), QStringLiteral("Select all"));

    // With one of two rows ticked the first click completes the selection; the second click, now
    // with all ticked, clears it.
    QTest::mouseClick(selectAll->button(), Qt::LeftButton);
    EXPECT_EQ(source.selectedRows().size(), 2);
    QTest::mouseClick(selectAll->button(), Qt::LeftButton);
    EXPECT_TRUE(source.selectedRows().isEmpty());
    EXPECT_FALSE(child<BoxButton>("cleanNowBoxButton")->isEnabled());

    // A row selected in the table stands for the selection when nothing is ticked, and opens the details.
    results.tableView()->selectRow(1);
    EXPECT_TRUE(child<BoxButton>("riskDetailsBoxButton")->isEnabled());
    EXPECT_EQ(results.getSelected().size(), 1);
    QTest::mouseClick(child<BoxButton>("riskDetailsBoxButton")->button(), Qt::LeftButton);
    ASSERT_NE(results.threatDetailsPopupVC(), nullptr);
    EXPECT_EQ(results.threatDetailsPopupVC()->findChild<QLabel*>(QStringLiteral("threatSourceLabel"))->text(),
        QStringLiteral("/tmp/b"));
    results.threatDetailsPopupVC()->clickClose();

    // Entry 3 is "Ignore". It goes to the one row that stands for the selection, so row 1 changes
    // and row 0 keeps its default.
    results.changeActionDropdown(3);
    EXPECT_EQ(source.tableDataArray().at(1).value(ThreatRecord::ACTION).toString(), QStringLiteral("Ignore"));
    EXPECT_EQ(source.tableDataArray().at(0).value(ThreatRecord::ACTION).toString(), QStringLiteral("Quarantine"));
}

// Checks the outcome line as a table of scan facts and finished sentences. "Failed" leads with the
// failure and adds the number of files in brackets, while "Incomplete" leads with the number.
TEST_F(ResultsTest, AFailedOrIncompleteScanSaysWhyInTheUsersLanguage)
{
    using Cause = AvScanSession::Cause;
    using Outcome = AvScanSession::Outcome;
    struct Case
    {
        const char* language;
        Outcome outcome;
        Cause cause;
        quint64 notScanned;
        const char* expected;
    };
    // Zero files leaves the brackets out and 7 gives "(7 files not scanned)". A count of 1 needs
    // the singular in both languages, and 12345 needs the German thousands point, 12.345.
    const Case cases[] = {
        { "en", Outcome::Failed, Cause::EngineNotReady, 0,
            "The scan could not be completed: the scanning engine is not running" },
        { "de", Outcome::Failed, Cause::EngineNotReady, 0,
            "Der Scan konnte nicht abgeschlossen werden: die Scan-Engine läuft nicht" },
        { "en", Outcome::Failed, Cause::FolderNotReadable, 0,
            "The scan could not be completed: a folder could not be read" },
        { "de", Outcome::Failed, Cause::FolderNotReadable, 0,
            "Der Scan konnte nicht abgeschlossen werden: ein Ordner konnte nicht gelesen werden" },
        { "en", Outcome::Failed, Cause::EngineNotReady, 7,
            "The scan could not be completed: the scanning engine is not running (7 files not scanned)" },
        { "de", Outcome::Failed, Cause::EngineNotReady, 7,
            "Der Scan konnte nicht abgeschlossen werden: die Scan-Engine läuft nicht (7 Dateien nicht geprüft)" },
        { "en", Outcome::Incomplete, Cause::NameNotConverted, 12,
            "12 files could not be scanned: a file name could not be handed to the scanning engine" },
        { "de", Outcome::Incomplete, Cause::EngineNotReady, 12,
            "12 Dateien konnten nicht geprüft werden: die Scan-Engine läuft nicht" },
        { "en", Outcome::Incomplete, Cause::EngineNotReady, 1,
            "1 file could not be scanned: the scanning engine is not running" },
        { "de", Outcome::Failed, Cause::EngineNotReady, 1,
            "Der Scan konnte nicht abgeschlossen werden: die Scan-Engine läuft nicht (1 Datei nicht geprüft)" },
        { "de", Outcome::Incomplete, Cause::EngineNotReady, 12345,
            "12.345 Dateien konnten nicht geprüft werden: die Scan-Engine läuft nicht" },
        { "de", Outcome::Failed, Cause::AnotherScanRunning, 0,
            "Der Scan konnte nicht abgeschlossen werden: ein anderer Scan läuft bereits" },
        { "de", Outcome::Failed, Cause::EngineError, 0,
            "Der Scan konnte nicht abgeschlossen werden: die Scan-Engine hat einen Fehler gemeldet" },
        { "en", Outcome::Incomplete, Cause::ProcessingFailed, 2,
            "2 files could not be scanned: the scanning engine could not process them" },
        { "de", Outcome::Incomplete, Cause::ProcessingFailed, 3,
            "3 Dateien konnten nicht geprüft werden: die Scan-Engine konnte sie nicht verarbeiten" },
        { "de", Outcome::Incomplete, Cause::ItemNotFound, 1,
            "1 Datei konnte nicht geprüft werden: eine ausgewählte Datei oder ein ausgewählter Ordner wurde nicht "
            "gefunden" },
        { "en", Outcome::Incomplete, Cause::FolderTooDeep, 1,
            "1 file could not be scanned: files lie in folders more than 150 levels deep" },
        { "de", Outcome::Incomplete, Cause::FolderTooDeep, 2,
            "2 Dateien konnten nicht geprüft werden: Dateien liegen in Ordnern, die mehr als 150 Ebenen tief sind" },
        { "en", Outcome::Stopped, Cause::None, 0, "The scan was stopped before it was complete." },
        { "de", Outcome::Stopped, Cause::None, 0, "Der Scan wurde angehalten, bevor er vollständig war." },
        { "de", Outcome::Completed, Cause::None, 0, "" },
    };
    auto* label = results.findChild<QLabel*>(QStringLiteral("scanOutcomeLabel"));
    ASSERT_NE(label, nullptr);
    // A complete scan has no outcome line, and looks up no missing text key for it.
    hx::test::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.expected);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        ScanFacts facts;
        facts.startScanTime = QDateTime::currentDateTime();
        facts.outcome = c.outcome;
        facts.outcomeCause = c.cause;
        facts.filesNotScanned = c.notScanned;
        results.setScanFacts(facts);
        // The whole line is coloured, so the label holds it as rich text.
        EXPECT_EQ(QTextDocumentFragment::fromHtml(label->text()).toPlainText(), QString::fromUtf8(c.expected));
        // An empty expected text stands for a hidden label, as in the last case, where the scan
        // was complete.
        EXPECT_EQ(label->isVisible(), *c.expected != '\0');
    }
    // The capture covers the whole loop, so a text key that is missing for one case fails the test
    // here.
    EXPECT_FALSE(log.contains(QStringLiteral("FATAL ERROR")));
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

// What the scan could not scan, a line per cause with why; the user's own lines are coloured, other users' files and
// folders follow uncoloured and show even under a complete scan.
TEST_F(ResultsTest, WhatTheScanCouldNotScanIsListedByCause)
{
    using Cause = AvScanSession::Cause;
    using Outcome = AvScanSession::Outcome;
    // Counts are kept per cause, indexed by the enum value. The last one belongs to other users'
    // files, so this shortfall has to fill both parts of the label.
    AvScanSession::Shortfall own;
    own.counts[std::size_t(Cause::FileTooLarge)] = 1;
    own.counts[std::size_t(Cause::EngineLimit)] = 2;
    own.counts[std::size_t(Cause::FileNotPermitted)] = 1;
    own.counts[std::size_t(Cause::FolderNotOpened)] = 3;
    own.counts[std::size_t(Cause::ProcessingFailed)] = 1;
    own.counts[std::size_t(Cause::OthersFileNotPermitted)] = 2500;
    AvScanSession::Shortfall others;
    others.counts[std::size_t(Cause::OthersFolderNotOpened)] = 1;
    struct Case
    {
        const char* language;
        Outcome outcome;
        // A reference, so the two shortfalls must be declared before the table and outlive it.
        const AvScanSession::Shortfall& shortfall;
        std::optional<quint64> sizeLimit;
        const char* coloured;
        const char* plain;
    };
    // The lines keep an order of their own: ProcessingFailed is set fifth above but comes first. A
    // limit of 400 * 1024 * 1024 bytes reads "400 MB"; without a limit the sentence does without
    // the number.
    const Case cases[] = {
        { "en", Outcome::Incomplete, own, 400ull * 1024 * 1024,
            "1 file could not be scanned: the scanning engine could not process them\n"
            "1 file not scanned: larger than the 400 MB the engine scans\n"
            "2 files not scanned in full: the engine stopped at one of its limits (archive depth, number of files or "
            "time)\n"
            "1 file could not be read: permission denied\n"
            "3 folders could not be opened",
            "2,500 files of other users could not be read: permission denied" },
        { "de", Outcome::Incomplete, own, std::nullopt,
            "1 Datei konnte nicht geprüft werden: die Scan-Engine konnte sie nicht verarbeiten\n"
            "1 Datei nicht geprüft: größer, als die Engine prüft\n"
            "2 Dateien nicht vollständig geprüft: die Engine hat eine ihrer Grenzen erreicht (Archivtiefe, Anzahl der "
            "Dateien oder Zeit)\n"
            "1 Datei konnte nicht gelesen werden: Zugriff verweigert\n"
            "3 Ordner konnten nicht geöffnet werden",
            "2.500 Dateien anderer Benutzer konnten nicht gelesen werden: Zugriff verweigert" },
        { "en", Outcome::Completed, others, std::nullopt, "", "1 folder of another user could not be opened" },
        { "de", Outcome::Completed, others, std::nullopt, "",
            "1 Ordner eines anderen Benutzers konnte nicht geöffnet werden" },
    };
    auto* label = results.findChild<QLabel*>(QStringLiteral("scanOutcomeLabel"));
    ASSERT_NE(label, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.plain);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        ScanFacts facts;
        facts.startScanTime = QDateTime::currentDateTime();
        facts.outcome = c.outcome;
        // The same 5 in every case, although no expected line shows it: with a shortfall given,
        // the lines take their numbers from the counts per cause.
        facts.filesNotScanned = 5;
        facts.shortfall = c.shortfall;
        facts.scanSizeLimit = c.sizeLimit;
        results.setScanFacts(facts);
        const QString coloured = QString::fromUtf8(c.coloured);
        const QString expected = coloured.isEmpty() ? QString::fromUtf8(c.plain) : coloured + u'\n' + c.plain;
        // Only the coloured part needs rich text, so a label with nothing but other users' entries
        // must stay plain, and its text is read as it is.
        const bool rich = label->textFormat() == Qt::RichText;
        QString shown = rich ? QTextDocumentFragment::fromHtml(label->text()).toPlainText() : label->text();
        // Breaks in rich text can come back as Unicode line or paragraph separators, so both
        // become line feeds before the comparison.
        shown.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(rich, !coloured.isEmpty());
        EXPECT_TRUE(label->isVisible());
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

// The facts carry the type as a fixed English word whatever the language; the label has to
// translate it, so "Deep" reads "Tiefenscan" in German.
TEST_F(ResultsTest, TheScanTypeIsNamedAsTheScanScreenNamesIt)
{
    const struct
    {
        const char* language;
        const char* type;
        const char* expected;
    } cases[] = {
        { "de", "Deep", "Scan-Art: Tiefenscan" },
        { "de", "Quick", "Scan-Art: Schnellscan" },
        { "de", "Custom", "Scan-Art: Benutzerdefinierter Scan" },
        { "en", "Deep", "Scan type: Deep" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        ScanFacts facts;
        facts.startScanTime = QDateTime::currentDateTime();
        facts.scanType = QString::fromLatin1(c.type);
        results.setScanFacts(facts);
        EXPECT_EQ(labelText("scanTypeLabel"), QString::fromUtf8(c.expected));
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}
