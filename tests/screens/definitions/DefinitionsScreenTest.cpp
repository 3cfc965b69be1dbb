/*
 * These tests drive the definitions download screen and the update sheet, mostly inside a running
 * application whose update server is a sandbox mirror. The mirror begins with set 1, and a test
 * publishes set 2 with the Gamma signature to give an update something to fetch. Opening a sheet
 * starts the update, after which the tests poll widgets, engine state and notification counts,
 * since the work ends asynchronously. The engine's definitions version, "1" or "2", tells which
 * set is in use, and a scan of the Gamma sample confirms it.
 */
#include "RunningApp.h"

#include "engine/bridge/AvManager.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "screens/definitions/AntivirusDefintionsDownloadVC.h"
#include "screens/definitions/UpdateDefinitionsVC.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"
#include "uikit/ScreenFactory.h"
#include "uikit/buttons/BoxButton.h"
#include "uikit/progress/CustomProgressBar.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <mutex>
#include <vector>

using namespace hx::test;

namespace {

// A dismissed sheet deletes itself from the event loop.
bool gone(const QPointer<QDialog>& sheet)
{
    // Deferred deletes are sent here explicitly because Qt does not deliver them on every pass of
    // event processing. The null receiver covers all objects, so other widgets waiting for
    // deletion go too.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return sheet.isNull();
}

// A missing label yields a marker text rather than an empty string, so a check for an empty label
// cannot pass because the label is absent.
QString labelText(QWidget* screen, const char* name)
{
    auto* label = screen->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<missing %1>").arg(QLatin1String(name));
}

// The download screen texts as the user saw them right after each progress report.
struct SeenProgress
{
    long total;
    QString totalText;
    QString status;
    QString file;
    double bar;
};

// Lets the real screen handle each report and then records what its widgets show. The vector
// belongs to the test and has to outlive the screen.
class WatchedDownloadScreen : public AntivirusDefintionsDownloadVC
{
public:
    explicit WatchedDownloadScreen(std::vector<SeenProgress>* seen)
        : m_seen(seen)
    {
    }

    bool onProgressReportedTotalProgress(long total, const QString& file, long filePercent) override
    {
        // The base class runs first; otherwise the snapshot would hold the texts of the previous
        // report.
        const bool answer = AntivirusDefintionsDownloadVC::onProgressReportedTotalProgress(total, file, filePercent);
        m_seen->push_back({ total, labelText(this, "lblTotalProgress"), labelText(this, "lblStatus"),
            labelText(this, "lblCurrentFile"), findChild<CustomProgressBar*>()->doubleValue() });
        return answer;
    }

private:
    std::vector<SeenProgress>* m_seen;
};

TEST(DefinitionsDownloadScreen, ShowsProgressAndTheApplyingStepAtOneHundredPercent)
{
    AntivirusDefintionsDownloadVC screen;
    screen.show();
    EXPECT_EQ(labelText(&screen, "lblCurrentFile"), QString());
    EXPECT_TRUE(screen.findChild<CustomProgressBar*>(QStringLiteral("customProgressBar"))->isAnimating());

    // 99 is the last value before the switch to applying. The total and the file's own 45 percent
    // are shown apart: "99%" in one label, "(45%)" after the file name in the other.
    screen.onProgressReportedTotalProgress(99, QStringLiteral("harlix-daily.hdb"), 45);
    EXPECT_EQ(labelText(&screen, "lblTotalProgress"), QStringLiteral("99%"));
    EXPECT_EQ(labelText(&screen, "lblCurrentFile"), QStringLiteral("harlix-daily.hdb (45%)"));
    EXPECT_EQ(labelText(&screen, "lblStatus"), text("DefinitionsDownload_status"));

    // At 100 the file label goes blank even though a file name is passed in.
    screen.onProgressReportedTotalProgress(100, QStringLiteral("harlix-main.hdb"), 100);
    EXPECT_EQ(labelText(&screen, "lblTotalProgress"), QStringLiteral("100%"));
    EXPECT_EQ(labelText(&screen, "lblCurrentFile"), QString());
    EXPECT_EQ(labelText(&screen, "lblStatus"), text("DefinitionsDownload_applying"));
    EXPECT_EQ(screen.findChild<CustomProgressBar*>()->doubleValue(), 100.0);
}

class DefinitionsScreensTest : public RunningAppTest
{
protected:
    // Makes the sheet as the update screen does: through the screen factory, which starts the update.
    QDialog* openSheet()
    {
        // The cast gives null when the factory returns nothing or something other than a dialog,
        // which callers check. open() returns at once, unlike exec(), so the test can watch the
        // update run.
        auto* sheet = qobject_cast<QDialog*>(
            ScreenFactory::instance().make(QStringLiteral("UpdateScreen"), QStringLiteral("UpdateDefinitionsVC")));
        if (sheet)
            sheet->open();
        return sheet;
    }

    static bool finished(QDialog* sheet)
    {
        // The Done button is enabled only once the sheet has a result, so it serves as the sign
        // that the sheet is finished.
        return sheet->findChild<BoxButton*>(QStringLiteral("updateDefinitionsDoneButton"))->isEnabled();
    }

    static bool waitUntilFinished(QDialog* sheet)
    {
        return TestEnvironment::waitFor([sheet]() { return finished(sheet); }, 45000);
    }

    static QString message(QDialog* sheet)
    {
        auto* label = sheet->findChild<QLabel*>(QStringLiteral("updateDefinitionsMessage"));
        // isVisibleTo() asks about the label relative to the sheet, so the answer does not depend
        // on the sheet being on screen. A hidden message reads as empty.
        return label->isVisibleTo(sheet) ? label->text() : QString();
    }

    static bool definitionsVersionBecomes(const QString& version)
    {
        // The engine takes up a new set some time after the update ends, hence the polling. An
        // engine without a version compares as an empty string.
        return TestEnvironment::waitFor(
            [&version]() { return engine().getDefinitionsVersion().value_or(QString()) == version; }, 20000);
    }
};

TEST_F(DefinitionsScreensTest, FirstStartShowsTheDownloadScreenAndThenHandsOverToHome)
{
    std::vector<SeenProgress> seen;
    QPointer<QWidget> downloadScreen;
    // This has to come before start(), which creates the screen. The factory callback also notes
    // the instance so that its deletion can be observed later.
    ScreenFactory::instance().registerScreen(QStringLiteral("AntivirusDefinitionsDownload"),
        QStringLiteral("AntivirusDefinitionsDownloadVC"), [&seen, &downloadScreen]() {
            auto* screen = new WatchedDownloadScreen(&seen);
            downloadScreen = screen;
            return screen;
        });

    ASSERT_TRUE(start()) << "start-up did not complete";
    ASSERT_FALSE(seen.empty()) << "the download screen saw no progress";
    for (const SeenProgress& progress : seen) {
        SCOPED_TRACE(progress.total);
        // Label and bar must both follow the reported number: a total of 37 has to show "37%" and
        // a bar value of 37.0.
        EXPECT_EQ(progress.totalText, QStringLiteral("%1%").arg(progress.total));
        EXPECT_EQ(progress.bar, double(progress.total));
        // At 100 the status changes and the file label is cleared, so these two checks apply only
        // below it; the last report is checked after the loop.
        if (progress.total < 100) {
            EXPECT_EQ(progress.status, text("DefinitionsDownload_status"));
            EXPECT_TRUE(progress.file.endsWith(QStringLiteral("%)"))) << progress.file.toStdString();
        }
    }
    EXPECT_EQ(seen.back().total, 100);
    EXPECT_EQ(seen.back().status, text("DefinitionsDownload_applying"));
    EXPECT_EQ(seen.back().file, QString());

    // The home screen took its place.
    EXPECT_EQ(mainWindowContent(), QStringLiteral("home"));
    // The pointer turns null when the old screen is destroyed, which may happen after home is
    // already showing.
    EXPECT_TRUE(TestEnvironment::waitFor([&downloadScreen]() { return downloadScreen.isNull(); }));
    EXPECT_EQ(engine().getDefinitionsVersion().value_or(QString()), QStringLiteral("1"));
}

TEST_F(DefinitionsScreensTest, SheetInstallsANewSetThatDetectsWhatOnlyItHolds)
{
    ASSERT_TRUE(start()) << "start-up did not complete";
    // detect() picks up any infection report, so active protection is stopped to leave the
    // explicit scan as the source.
    engine().stopActiveProtection();
    const QString sample = writeGammaSample();
    // Without this baseline, the detection after the update would not prove that the new set
    // brought it.
    ASSERT_EQ(detect(sample), QString()) << "the first set already detects the new sample";
    publishSetWithGamma();
    // Clearing the stored time means that a value above zero later can only come from this update.
    AppStorageManager::sharedManager().removeLastAntivirusDefintionsUpdate();

    // Both spies must exist before the sheet does, because making the sheet already starts the
    // update.
    NotificationSpy started(NotificationNames::kAvUpdateStart);
    NotificationSpy ended(NotificationNames::kAvUpdateEnd);
    QPointer<QDialog> sheet = openSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(engine().avUpdating());
    EXPECT_FALSE(finished(sheet));
    EXPECT_FALSE(sheet->findChild<QLabel*>(QStringLiteral("updateDefinitionsMessage"))->isVisibleTo(sheet));
    EXPECT_EQ(started.count(), 1u);

    // A second update while this one runs starts nothing and says so.
    QPointer<QDialog> second = openSheet();
    ASSERT_TRUE(second);
    // No waiting here: the second sheet is finished as soon as it opens, while the first is still
    // busy.
    EXPECT_TRUE(finished(second));
    EXPECT_EQ(message(second), text("UpdateDefinitions_already_running"));
    EXPECT_EQ(started.count(), 1u);
    second->findChild<BoxButton*>(QStringLiteral("updateDefinitionsDoneButton"))->button()->click();
    EXPECT_TRUE(TestEnvironment::waitFor([&second]() { return gone(second); })) << "a dismissed sheet stays";

    ASSERT_TRUE(waitUntilFinished(sheet));
    EXPECT_EQ(message(sheet), text("UpdateDefinitions_updated"));
    EXPECT_EQ(sheet->findChild<BoxButton*>(QStringLiteral("updateDefinitionsDoneButton"))->titleString(), text("ok"));
    EXPECT_EQ(ended.count(), 1u);
    EXPECT_FALSE(engine().avUpdating());
    EXPECT_GT(AppStorageManager::sharedManager().getLastAntivirusDefintionsUpdate(), 0.0);
    // The sheet can finish before the engine has loaded the set, so the scan below has to wait for
    // version 2.
    ASSERT_TRUE(definitionsVersionBecomes(QStringLiteral("2")));
    EXPECT_TRUE(detect(sample).endsWith(QStringLiteral("Harlix.Test.Gamma"))) << detect(sample).toStdString();
    sheet->findChild<BoxButton*>(QStringLiteral("updateDefinitionsDoneButton"))->button()->click();
    EXPECT_TRUE(TestEnvironment::waitFor([&sheet]() { return gone(sheet); }));

    // Nothing new on the mirror: the same end on screen and no stored time; the end is announced all the same, so
    // that nothing goes on saying "updating".
    AppStorageManager::sharedManager().removeLastAntivirusDefintionsUpdate();
    QPointer<QDialog> again = openSheet();
    ASSERT_TRUE(waitUntilFinished(again));
    EXPECT_EQ(message(again), text("UpdateDefinitions_up_to_date"));
    // The counts run over the whole test: one from the first update, none from the rejected second
    // sheet, one from this run.
    EXPECT_EQ(started.count(), 2u);
    EXPECT_EQ(ended.count(), 2u);
    EXPECT_EQ(AppStorageManager::sharedManager().getLastAntivirusDefintionsUpdate(), 0.0);
    delete again;
}

TEST_F(DefinitionsScreensTest, UpdateEndingDuringAScanIsAppliedWhenTheScanEndsEvenWithTheSheetClosed)
{
    ASSERT_TRUE(start()) << "start-up did not complete";
    engine().stopActiveProtection();
    const QString sample = writeGammaSample();
    publishSetWithGamma();

    // The open session stands in for a running scan. It is taken before the update starts so that
    // the update is sure to end while it is held.
    AvScanSessionPointer scan = engine().beginScanSession();
    ASSERT_TRUE(scan);
    NotificationSpy ended(NotificationNames::kAvUpdateEnd);
    QPointer<QDialog> sheet = openSheet();
    ASSERT_TRUE(sheet);
    // Closed while the update runs: the update goes on without it.
    sheet->reject();
    ASSERT_TRUE(TestEnvironment::waitFor([&sheet]() { return gone(sheet); }));

    ASSERT_TRUE(ended.waitForCount(1, 45000)) << "the update did not end";
    EXPECT_FALSE(engine().avUpdating());
    // The update itself is over, but loading the new set is still pending until the session ends.
    EXPECT_TRUE(engine().avReinitializeAfterScan());
    // A condition that is never true makes this a plain 300 ms wait. It gives a premature
    // re-initialisation time to happen; checked at once, version "1" would prove little.
    TestEnvironment::waitFor([]() { return false; }, 300);
    EXPECT_EQ(engine().getDefinitionsVersion().value_or(QString()), QStringLiteral("1"))
        << "re-initialised under the running scan";

    scan.reset(); // the scan ends
    ASSERT_TRUE(definitionsVersionBecomes(QStringLiteral("2")));
    EXPECT_TRUE(detect(sample).endsWith(QStringLiteral("Harlix.Test.Gamma"))) << detect(sample).toStdString();
}

TEST_F(DefinitionsScreensTest, SheetTellsWhenTheNewSetWaitsForTheRunningScan)
{
    ASSERT_TRUE(start()) << "start-up did not complete";
    engine().stopActiveProtection();
    publishSetWithGamma();
    AvScanSessionPointer scan = engine().beginScanSession();
    QPointer<QDialog> sheet = openSheet();
    // The sheet finishes while the session is still held; it reports the pending set instead of
    // waiting for the scan.
    ASSERT_TRUE(waitUntilFinished(sheet));
    EXPECT_EQ(message(sheet), text("UpdateDefinitions_updated_after_scan"));
    scan.reset();
    EXPECT_TRUE(definitionsVersionBecomes(QStringLiteral("2")));
    delete sheet;
}

// A failed update says what happened, as the updater named it, in the application language: a server that refuses
// the connection is not a missing internet connection, and a refused signature is not a network fault at all.
TEST_F(DefinitionsScreensTest, FailedUpdateNamesWhatHappenedInEachLanguage)
{
    ASSERT_TRUE(start()) << "start-up did not complete";
    engine().stopActiveProtection();
    struct Case
    {
        const char* language;
        const char* key;
        const char* fragment;
    };
    const Case cases[] = {
        { "en", "UpdateDefinitions_failed_server_refused", "the update server refused the connection" },
        { "de", "UpdateDefinitions_failed_server_refused", "hat die Verbindung abgelehnt" },
        { "en", "UpdateDefinitions_failed_signature_refused", "no valid signature" },
        { "de", "UpdateDefinitions_failed_signature_refused", "keine gültige Signatur" },
    };
    QString error;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.key);
        // The language is set before the sheet opens, and text() below looks up the expected
        // message in the same language.
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        if (QByteArray(c.key).endsWith("signature_refused")) {
            // The server is set in every pass, since the preceding case may have left the dead
            // address in place.
            ASSERT_TRUE(sandbox.setUpdateServers({ sandbox.definitions().httpUrl() }, &error)) << error.toStdString();
            publishSetWithGamma();
            // The replacement signature is computed from the index just published, so publishing
            // has to come first.
            QFile signature(sandbox.definitions().mirrorFolder() + QStringLiteral("/idx.sig"));
            ASSERT_TRUE(signature.open(QIODevice::WriteOnly | QIODevice::Truncate));
            signature.write(sandbox.definitions().sign(
                DefinitionsSandbox::readFile(sandbox.definitions().mirrorFolder() + QStringLiteral("/idx")), true));
        } else {
            ASSERT_TRUE(sandbox.setUpdateServers({ sandbox.definitions().deadUrl() }, &error)) << error.toStdString();
        }
        QPointer<QDialog> sheet = openSheet();
        ASSERT_TRUE(waitUntilFinished(sheet));
        EXPECT_EQ(message(sheet), text(c.key));
        // Comparing with text() alone would also pass if both sides fell back to the same wrong
        // text. The fragment pins the real wording, and is decoded as UTF-8 because of the "ü" in
        // "gültige".
        EXPECT_TRUE(message(sheet).contains(QString::fromUtf8(c.fragment))) << message(sheet).toStdString();
        EXPECT_FALSE(message(sheet).contains(QStringLiteral("internet"), Qt::CaseInsensitive));
        delete sheet;
    }
    // None of the failures may replace the working set, even though the mirror now offers set 2.
    EXPECT_EQ(engine().getDefinitionsVersion().value_or(QString()), QStringLiteral("1"));
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

} // namespace
