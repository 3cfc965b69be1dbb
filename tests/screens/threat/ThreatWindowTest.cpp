/*
 * Drives the threat window as a user would and checks what its answers do to the files on disk, to
 * the stored quarantine records and to the list of unresolved threats. The first fixture hands the
 * window records directly, either made by the real quarantine code or built by hand. The second
 * starts the application and lets a detection open the window. Answers may finish after the click
 * returns, so tests press a button, wait until the window is destroyed or no longer busy, and only
 * then look at the results. Storage, unresolved threats and the app language are reached through
 * static calls, not through the window.
 */
#include "RunningApp.h"

#include "engine/quarantine/AntivirusUtils.h"
#include "engine/quarantine/ThreatRecord.h"
#include "engine/quarantine/UnresolvedThreats.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "foundation/ThreatWindowInterface.h"
#include "screens/threat/ApThreatWindow.h"
#include "shell/HXANavigation.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"
#include "uikit/buttons/BoxButton.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace hx::test;

namespace {

// The doubled backslash is a C++ escape and stands for one byte in the array.
// ThreatWindowInAppTest builds its signature from this same constant, so planted files and
// signature stay in step if it changes.
const QByteArray kEicar = QByteArrayLiteral("X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*");

// Reads the stored records afresh on each call, so a result taken before an answer can be compared
// with one taken after it. A record without a copy path still adds an empty string, so the list's
// size is the number of records.
QStringList recordedCopies()
{
    QStringList paths;
    for (const QVariant& record : AppStorageManager::sharedManager().qurantinedThreats())
        paths << record.toMap().value(ThreatRecord::QURANTINED_FILE_PATH).toString();
    return paths;
}

// The lookup goes by object name and its result is used unchecked: the name must belong to a
// QLabel somewhere below the window, or the test crashes instead of failing.
QString labelText(QWidget* window, const char* name)
{
    return window->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

// The named widget is the surrounding box; the click has to go to the button inside it. Like
// labelText(), this needs the name to exist in the window.
void press(QWidget* window, const char* buttonName)
{
    window->findChild<BoxButton*>(QString::fromLatin1(buttonName))->button()->click();
}

// A QPointer turns null when its object is destroyed, so this waits for the window's deletion; a
// window that is merely hidden does not count as closed. The pointer is taken by reference because
// the condition must see it change.
bool closes(const QPointer<ApThreatWindow>& window)
{
    return TestEnvironment::waitFor([&window]() { return window.isNull(); });
}

// The window's answers over a real quarantine folder in a private home, without the engine.
class ThreatWindowAnswersTest : public ::testing::Test
{
protected:
    // An invalid temporary folder stops the test here, before a file is written to a path that
    // does not exist.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Puts a file through the real quarantine and answers its quarantine record.
    QVariantMap quarantine(const QString& name, const QByteArray& content)
    {
        // The file has to exist before its identity is captured and before the quarantine is asked
        // to move it.
        writeFile(path(name), content);
        QVariantMap threat { { ThreatRecord::THREAT_NAME, path(name) },
            { ThreatRecord::RISK_CATEGORY, QStringLiteral("Virus") } };
        threat.insert(ThreatRecord::FILE_PATH, path(name));
        ThreatRecord::captureFileIdentity(threat); // as the scan that found it does
        QVariantMap quarantined;
        bool done = false;
        // The answer may come after the call returns, hence the wait below. The callback stores
        // the record before it raises the flag, so whoever sees the flag also has the record. If
        // the wait runs out first, the caller gets an empty map.
        AntivirusUtils().quarantineThreat(threat, [&](const QVariantMap& record, const QString& message) {
            EXPECT_TRUE(message.isEmpty()) << message.toStdString();
            quarantined = record;
            done = true;
        });
        TestEnvironment::waitFor([&done]() { return done; });
        return quarantined;
    }

    QPointer<ApThreatWindow> open(const QVariantMap& record)
    {
        // The window has no parent, so a test has to end its life: either an answer closes it and
        // closes() confirms that, or the test deletes it. The returned QPointer shows which of the
        // two has happened. The threat is set before show(), so the window first appears with its
        // content.
        auto* window = new ApThreatWindow;
        window->setThreat(record);
        window->show();
        return window;
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    // GoogleTest builds a new fixture for each test, so each gets an empty folder of its own,
    // deleted with its content when the fixture goes.
    QTemporaryDir m_dir;
};

TEST_F(ThreatWindowAnswersTest, RemoveDeletesTheCopyAndItsRecord)
{
    const QVariantMap record = quarantine(QStringLiteral("bad.com"), kEicar);
    const QString copy = record.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
    ASSERT_TRUE(QFileInfo::exists(copy));
    // Exactly one record, and it is this copy's: without this starting point the empty list
    // expected after Remove would prove little.
    ASSERT_EQ(recordedCopies(), QStringList { copy });

    QPointer<ApThreatWindow> window = open(record);
    press(window, "removeBoxButton");
    EXPECT_TRUE(closes(window));
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(recordedCopies().isEmpty());
    // Remove must not bring the file back to where it was found.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("bad.com"))));
}

TEST_F(ThreatWindowAnswersTest, RemoveOfACopyThatIsGoneForgetsItsRecord)
{
    const QVariantMap record = quarantine(QStringLiteral("bad.com"), kEicar);
    // The copy disappears behind the window's back while its record stays in storage. Remove then
    // has no file to delete but must still drop the record, or the quarantine would go on listing
    // a copy that no longer exists.
    ASSERT_TRUE(QFile::remove(record.value(ThreatRecord::QURANTINED_FILE_PATH).toString()));
    QPointer<ApThreatWindow> window = open(record);
    window->clickRemove();
    EXPECT_TRUE(closes(window));
    EXPECT_TRUE(recordedCopies().isEmpty());
}

TEST_F(ThreatWindowAnswersTest, RemoveOfARecordWithoutACopyChangesNothing)
{
    QVariantMap record = quarantine(QStringLiteral("bad.com"), kEicar);
    // take() returns the path and strips it from this map only; the record in storage keeps its
    // own. The window therefore does not know which copy is meant, and Remove has to close without
    // touching the copy or the stored record.
    const QString copy = record.take(ThreatRecord::QURANTINED_FILE_PATH).toString();
    QPointer<ApThreatWindow> window = open(record);
    window->clickRemove();
    EXPECT_TRUE(closes(window));
    EXPECT_TRUE(QFileInfo::exists(copy));
    EXPECT_EQ(recordedCopies(), QStringList { copy });
}

TEST_F(ThreatWindowAnswersTest, QuarantineOpensTheQuarantineScreenAndClose)
{
    const QVariantMap record = quarantine(QStringLiteral("bad.com"), kEicar);
    // The spy has to exist before the button is pressed, since it is there to count the
    // notification that the press sends.
    NotificationSpy opened(NotificationNames::NT_OPEN_QUARANTINE);
    QPointer<ApThreatWindow> window = open(record);
    press(window, "quarantineBoxButton");
    EXPECT_TRUE(closes(window));
    EXPECT_EQ(opened.count(), 1u);
    EXPECT_EQ(recordedCopies().size(), 1) << "the quarantine answer changes nothing";

    // The same record can be opened again because the quarantine answer left the copy and its
    // record alone. This time the × closes the window, with the same result for the quarantine.
    window = open(record);
    window->findChild<QAbstractButton*>(QStringLiteral("closeCloseButton"))->click();
    EXPECT_TRUE(closes(window));
    EXPECT_EQ(recordedCopies().size(), 1);
}

// From the keyboard alone: the window takes the keyboard on its ×, Tab reaches every answer, and Escape does what the
// × does.
TEST_F(ThreatWindowAnswersTest, TheWindowTakesTheKeyboardAndEscapeClosesItAsItsCrossDoes)
{
    const QVariantMap record = quarantine(QStringLiteral("bad.com"), kEicar);
    // Another window is made active first, so that finding the focus on the threat window's ×
    // shows that the window took the keyboard over rather than having it from the start.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));

    QPointer<ApThreatWindow> window = open(record);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* cross = window->findChild<QAbstractButton*>(QStringLiteral("closeCloseButton"));
    EXPECT_EQ(QApplication::focusWidget(), cross);
    QSet<BoxButton*> answers;
    for (BoxButton* answer : window->findChildren<BoxButton*>()) {
        // isVisibleTo() leaves out answers that are hidden for this kind of threat; Tab cannot
        // reach those, and counting them would make the comparison below fail.
        if (answer->isVisibleTo(window))
            answers << answer;
    }
    // Guards the loop below: with no answers found, two empty sets would compare equal and the
    // test would pass without checking anything.
    ASSERT_GE(answers.size(), 3);
    QSet<BoxButton*> reached;
    // One press more than there are answers. With three answers the loop sends four Tabs: three
    // land on the answers and the fourth comes back to the ×, which is checked after the loop.
    for (qsizetype presses = 0; presses <= answers.size(); ++presses) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The focus sits on the button inside a BoxButton, so the box is its parent. A focused
        // widget whose parent is no BoxButton gives a null cast and is not counted.
        if (auto* box = qobject_cast<BoxButton*>(QApplication::focusWidget()->parentWidget()))
            reached << box;
    }
    EXPECT_EQ(reached, answers);
    EXPECT_EQ(QApplication::focusWidget(), cross) << "and round again to the ×";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(closes(window));
    EXPECT_EQ(recordedCopies().size(), 1) << "closing changes nothing";
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("bad.com"))));
}

TEST_F(ThreatWindowAnswersTest, ANameThatIsNotUtf8ShowsItsBytesEscaped)
{
    QVariantMap record { { ThreatRecord::RISK_CATEGORY, QStringLiteral("Virus") } };
    // The path is passed as raw bytes. A lone 0xE9 followed by a dot is not valid UTF-8, so
    // decoding it would lose the byte. The label has to show it as the four characters \xE9, which
    // keeps the real name recognisable. The file need not exist, as the window only displays the
    // record here.
    ThreatRecord::setFilePath(record, "/tmp/caf\xe9.com");
    QPointer<ApThreatWindow> window = open(record);
    EXPECT_EQ(window->findChild<QLabel*>(QStringLiteral("filePathLabel"))->text(), QStringLiteral("/tmp/caf\\xE9.com"));
    window->close();
    EXPECT_TRUE(closes(window));
}

TEST_F(ThreatWindowAnswersTest, IgnoreWithoutAReadableCopyKeepsTheWindowAndEverything)
{
    const QVariantMap record = quarantine(QStringLiteral("bad.com"), kEicar);
    const QString copy = record.value(ThreatRecord::QURANTINED_FILE_PATH).toString();
    ASSERT_TRUE(QFile::remove(copy));
    QPointer<ApThreatWindow> window = open(record);
    press(window, "ignoreBoxButton");
    // Tests the pointer before asking isBusy(), because the window might be destroyed during the
    // wait.
    ASSERT_TRUE(TestEnvironment::waitFor([&window]() { return window && !window->isBusy(); }));
    // The condition never holds, so this waits out its whole timeout. It gives a close that comes
    // late the chance to happen before the checks that the window is still there.
    TestEnvironment::waitFor([]() { return false; }, 100);
    ASSERT_TRUE(window) << "the window closed";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->findChild<BoxButton*>(QStringLiteral("ignoreBoxButton"))->isEnabled());
    EXPECT_EQ(recordedCopies(), QStringList { copy });
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("bad.com"))));
    // Nothing came back, so nothing is ignored: the file is taken again should it reappear.
    EXPECT_EQ(AppStorageManager::sharedManager().antivirusLastIgnoredPath(), QString());
    // This answer leaves the window open, so the test has to delete it itself.
    delete window;
}

// What active protection hands over for a threat it could not move: the scanned file, why it stayed, nothing
// quarantined.
QVariantMap leftInPlace(const QString& path, const QString& cause)
{
    QVariantMap record { { ThreatRecord::THREAT_NAME, path }, { ThreatRecord::RISK_CATEGORY, QStringLiteral("Virus") },
        { ThreatRecord::ACTION_RESULT, QStringLiteral("Failed") },
        { ThreatRecord::FAILURE_REASON, QStringLiteral("Permission denied") }, { ThreatRecord::FAILURE_CAUSE, cause } };
    // The path goes in as the bytes the file system uses, the form setFilePath() is also given in
    // the test of names that are not UTF-8.
    ThreatRecord::setFilePath(record, QFile::encodeName(path));
    // The file must already be on disk at this point. Its identity as captured here is what later
    // tells an untouched file from one that was changed after it was found.
    ThreatRecord::captureFileIdentity(record);
    // Enters the threat among the unresolved ones, so that tests can watch stillPresent() shrink
    // as answers deal with it.
    UnresolvedThreats::note({ record });
    return record;
}

bool isShown(QWidget* window, const char* name)
{
    // isVisibleTo() asks whether the widget would show if the window did, so the answer depends on
    // what the window chose to hide and not on whether the window itself is on screen yet.
    return window->findChild<QWidget*>(QString::fromLatin1(name))->isVisibleTo(window);
}

TEST_F(ThreatWindowAnswersTest, AThreatLeftInPlaceSaysWhyInTheUsersLanguage)
{
    const struct
    {
        const char* language;
        const char* cause;
        const char* reason;
    } cases[] = {
        { "en", "OtherOwner", "Left in place: belongs to another user." },
        { "de", "OtherOwner", "Am Ort belassen: gehört einem anderen Benutzer." },
        { "en", "NoPermission", "Left in place: you lack the permission." },
        { "de", "NoPermission", "Am Ort belassen: Ihnen fehlt die Berechtigung." },
    };
    writeFile(path(QStringLiteral("bad.com")), kEicar);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.cause);
        // The language is switched before the window is created, so that its texts are looked up
        // in the language of the case.
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        QPointer<ApThreatWindow> window
            = open(leftInPlace(path(QStringLiteral("bad.com")), QString::fromLatin1(c.cause)));
        EXPECT_TRUE(window->isLeftInPlace());
        EXPECT_EQ(labelText(window, "reasonLabel"), QString::fromUtf8(c.reason));
        EXPECT_TRUE(isShown(window, "reasonLabel"));
        EXPECT_FALSE(isShown(window, "quarantineBoxButton")) << "nothing of it is in the quarantine";
        EXPECT_TRUE(isShown(window, "ignoreBoxButton"));
        delete window;
    }
    // The language is a static setting that outlives the loop; it is put back so that later checks
    // against English text do not depend on the last case.
    LocalString::setAppLanguageCode(QStringLiteral("en"));
    // A quarantined threat shows no reason and every answer.
    QPointer<ApThreatWindow> window = open(quarantine(QStringLiteral("blocked.com"), kEicar));
    EXPECT_FALSE(window->isLeftInPlace());
    EXPECT_FALSE(isShown(window, "reasonLabel"));
    EXPECT_TRUE(isShown(window, "quarantineBoxButton") && isShown(window, "removeBoxButton"));
    delete window;
}

TEST_F(ThreatWindowAnswersTest, RemoveAndIgnoreOfAThreatLeftInPlaceResolveIt)
{
    const QString removed = path(QStringLiteral("removed.com"));
    const QString ignored = path(QStringLiteral("ignored.com"));
    const QString changed = path(QStringLiteral("changed.com"));
    for (const QString& file : { removed, ignored, changed })
        writeFile(file, kEicar);
    const QVariantMap removedRecord = leftInPlace(removed, QStringLiteral("NoPermission"));
    const QVariantMap ignoredRecord = leftInPlace(ignored, QStringLiteral("NoPermission"));
    const QVariantMap changedRecord = leftInPlace(changed, QStringLiteral("NoPermission"));
    // The starting point for the counts below: three threats, then one once Remove and Ignore have
    // dealt with theirs, then none after the third file has changed.
    ASSERT_EQ(UnresolvedThreats::stillPresent().size(), 3);

    // The file where it stands can be deleted here: Remove deletes it.
    QPointer<ApThreatWindow> window = open(removedRecord);
    ASSERT_TRUE(isShown(window, "removeBoxButton"));
    press(window, "removeBoxButton");
    EXPECT_TRUE(closes(window));
    EXPECT_FALSE(QFileInfo::exists(removed));

    // Ignore leaves it where it is and active protection leaves its path alone.
    window = open(ignoredRecord);
    press(window, "ignoreBoxButton");
    EXPECT_TRUE(closes(window));
    // Ignoring must leave the content untouched too, not just leave a file at that path.
    EXPECT_EQ(readFile(ignored), kEicar);
    EXPECT_EQ(AppStorageManager::sharedManager().antivirusLastIgnoredPath(), ignored);
    // Waits instead of checking at once, because the list may catch up only after the window has
    // closed. The one left is the file that is changed next.
    EXPECT_TRUE(TestEnvironment::waitFor([]() { return UnresolvedThreats::stillPresent().size() == 1; }));

    // A file changed since it was found is not deleted: the window says why and stays for another answer.
    window = open(changedRecord);
    // The file is rewritten after its identity was captured and after the window opened. A check
    // made only on opening would miss this, so Remove has to compare again just before it deletes.
    writeFile(changed, "the user's own text now");
    press(window, "removeBoxButton");
    ASSERT_TRUE(TestEnvironment::waitFor([&window]() { return window && !window->isBusy(); }));
    ASSERT_TRUE(window);
    EXPECT_EQ(labelText(window, "reasonLabel"), QStringLiteral("Not deleted: the file changed since it was found."));
    // Remove is withdrawn after the refusal, so that the user is not offered an answer that was
    // just turned down for this file.
    EXPECT_FALSE(isShown(window, "removeBoxButton"));
    EXPECT_EQ(readFile(changed), QByteArray("the user's own text now"));
    delete window;
    EXPECT_TRUE(UnresolvedThreats::stillPresent().isEmpty()) << "the changed file is no longer the threat found";
}

// The window list, Alt+Tab and screen readers announce the window's title: it says what the window says.
TEST_F(ThreatWindowAnswersTest, TheTitleSaysWhatTheWindowSays)
{
    writeFile(path(QStringLiteral("bad.com")), kEicar);
    // Quarantined once, outside the loop: the record is only displayed, so both languages can use
    // the same one.
    const QVariantMap blocked = quarantine(QStringLiteral("blocked.com"), kEicar);
    const struct
    {
        const char* language;
        const char* notMoved;
        const char* blocked;
    } cases[] = {
        { "en", "Threat not moved", "Threat blocked" },
        { "de", "Bedrohung nicht verschoben", "Bedrohung blockiert" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        QPointer<ApThreatWindow> window
            = open(leftInPlace(path(QStringLiteral("bad.com")), QStringLiteral("NoPermission")));
        // The subtitle is set from outside after the window is open, and the window title has to
        // follow it. Setting one without the other would let the announced title differ from the
        // text on screen.
        window->setSubtitle(LocalString::forKey(QStringLiteral("one_threat_not_moved")));
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.notMoved));
        EXPECT_EQ(labelText(window, "subtitleTextField"), QString::fromUtf8(c.notMoved));
        delete window;
        window = open(blocked);
        window->setSubtitle(LocalString::forKey(QStringLiteral("one_threat_blocked")));
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.blocked));
        delete window;
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));
}

OthersThreatsSummary othersSummary(qint64 count, bool takesKeyboard = true)
{
    // The count also goes into the newest path, so othersSummary(5) names /tmp/c/eicar-5.com and a
    // text left over from an earlier count would show. Three folders are named and two more only
    // counted, which gives the "and 2 other folders" part of the text.
    OthersThreatsSummary summary;
    summary.count = count;
    summary.folders = QStringList { QStringLiteral("/tmp/a"), QStringLiteral("/tmp/b"), QStringLiteral("/tmp/c") };
    summary.moreFolders = 2;
    summary.newest = QVariantMap { { ThreatRecord::FILE_PATH, QStringLiteral("/tmp/c/eicar-%1.com").arg(count) } };
    summary.takesKeyboard = takesKeyboard;
    return summary;
}

// Threats in other users' files, summed up: what the window says in either language, and only Show List and Close.
TEST_F(ThreatWindowAnswersTest, TheSummaryOfOtherUsersThreatsSaysHowManyWhereAndTheNewest)
{
    // The count 1 checks the singular wording, which is a sentence of its own in both languages.
    // Those rows carry nullptr for folders and newest, and the loop skips these two checks for
    // them.
    const struct
    {
        const char* language;
        qint64 count;
        const char* title;
        const char* folders;
        const char* newest;
    } cases[] = {
        { "en", 1010, "1010 threats in other users' files", "In /tmp/a, /tmp/b, /tmp/c and 2 other folders",
            "Newest: /tmp/c/eicar-1010.com" },
        { "en", 1, "1 threat in another user's file", nullptr, nullptr },
        { "de", 1010, "1010 Bedrohungen in Dateien anderer Benutzer",
            "In /tmp/a, /tmp/b, /tmp/c und 2 weiteren Ordnern", "Neueste: /tmp/c/eicar-1010.com" },
        { "de", 1, "1 Bedrohung in der Datei eines anderen Benutzers", nullptr, nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.count));
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        auto* window = new ApThreatWindow;
        // Takes the place of setThreat(): the window gets a summary and no single threat to act
        // on. That is why the answers which delete, restore or show one file have to be hidden
        // below.
        window->setOthersSummary(othersSummary(c.count));
        window->show();
        EXPECT_EQ(window->objectName(), QStringLiteral("OthersThreatsWindow"));
        EXPECT_EQ(labelText(window, "subtitleTextField"), QString::fromUtf8(c.title));
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(labelText(window, "detailsTextField"), text("OthersThreats_description"));
        if (c.folders) {
            EXPECT_EQ(labelText(window, "foldersLabel"), QString::fromUtf8(c.folders));
            EXPECT_EQ(labelText(window, "filePathLabel"), QString::fromUtf8(c.newest));
        }
        for (const char* answer : { "removeBoxButton", "quarantineBoxButton", "ignoreBoxButton", "reasonLabel" })
            EXPECT_FALSE(isShown(window, answer)) << answer;
        EXPECT_TRUE(isShown(window, "showListBoxButton"));
        delete window;
    }
    LocalString::setAppLanguageCode(QStringLiteral("en"));

    // A folder's name is another user's choice: a "%2" in it stays as it is.
    OthersThreatsSummary odd = othersSummary(5);
    // Filling a text by chained arg() calls would go wrong here: with a pattern like "In %1 and %2
    // other folders", the first call puts in "/tmp/%2" and the second then replaces both "%2",
    // giving "In /tmp/2 and 2 other folders". The folder's name has to come through unchanged.
    odd.folders = QStringList { QStringLiteral("/tmp/%2") };
    auto* named = new ApThreatWindow;
    named->setOthersSummary(odd);
    EXPECT_EQ(labelText(named, "foldersLabel"), QStringLiteral("In /tmp/%2 and 2 other folders"));
    // A name as long as Linux allows keeps the window within its width.
    odd.folders = QStringList { QStringLiteral("/tmp/") + QString(250, u'd') };
    named->setOthersSummary(odd);
    // A long name without spaces offers no place to break a line, and a label that insists on
    // showing it whole would push the window's minimum width far beyond this limit. The hint can
    // be read without showing the window.
    EXPECT_LE(named->minimumSizeHint().width(), 460);
    delete named;

    NotificationSpy listOpened(NotificationNames::NT_OPEN_UNRESOLVED_THREATS);
    QPointer<ApThreatWindow> window = new ApThreatWindow;
    window->setOthersSummary(othersSummary(3));
    window->show();
    press(window, "showListBoxButton");
    EXPECT_TRUE(closes(window));
    EXPECT_EQ(listOpened.count(), 1u);
}

// Another user decides when their files appear: the summary takes the keyboard once at most, never while it is updated
// and never when it is shown again, and it never covers the user's own threat window.
TEST_F(ThreatWindowAnswersTest, TheSummaryTakesTheKeyboardOnceAtMostAndCoversNoOtherWindow)
{
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));

    QPointer<ApThreatWindow> summary = new ApThreatWindow;
    summary->setOthersSummary(othersSummary(1));
    summary->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(summary)) << "the first summary takes the keyboard, on its ×";
    EXPECT_EQ(QApplication::focusWidget(), summary->findChild<QAbstractButton*>(QStringLiteral("closeCloseButton")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->parentWidget(),
        summary->findChild<BoxButton*>(QStringLiteral("showListBoxButton")));

    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    // Sends 49 updates to the open summary, ending at 50. Events are processed after each one so
    // that an activation it asked for would take effect and be caught by the check below.
    for (int count = 2; count <= 50; ++count) {
        summary->setOthersSummary(othersSummary(count));
        QApplication::processEvents();
    }
    EXPECT_EQ(QApplication::activeWindow(), &elsewhere) << "an update took the keyboard";
    EXPECT_EQ(labelText(summary, "subtitleTextField"), QStringLiteral("50 threats in other users' files"));

    // Shown again after it was closed: it leaves the keyboard where it is.
    delete summary.data();
    // (The offscreen platform activates every window it shows; a window system is told not to.)
    summary = new ApThreatWindow;
    // With takesKeyboard false, the window must carry the attribute that asks the window system
    // not to activate it on showing. The test looks at the attribute, not at the active window.
    summary->setOthersSummary(othersSummary(1, false));
    EXPECT_TRUE(summary->testAttribute(Qt::WA_ShowWithoutActivating));
    summary->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(summary));

    // The user's own threat window comes below it, not over it.
    QPointer<ApThreatWindow> own = open(quarantine(QStringLiteral("own.com"), kEicar));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(own));
    // The frames are compared, not just the contents, so that title bars and borders may not
    // overlap either. The summary is already on screen when the second window opens, so it is the
    // second one that has to find a free place.
    EXPECT_FALSE(own->frameGeometry().intersects(summary->frameGeometry()))
        << own->frameGeometry().y() << " " << summary->frameGeometry().y();
    delete own.data();
    delete summary.data();
}

// The running application: active protection over the real engine, the navigator and this window.
class ThreatWindowInAppTest : public RunningAppTest
{
protected:
    void SetUp() override
    {
        RunningAppTest::SetUp();
        // The signature's pattern is kEicar in hex, so the files that plantEicar() writes match
        // it. It is added after the base set-up and before a test calls start(), so the engine can
        // find it when it loads.
        addToFirstSet(QStringLiteral("harlix-eicar.ndb"), "Virus.Eicar-Test-Signature:0:*:" + kEicar.toHex() + '\n');
    }

    static QPointer<ApThreatWindow> threatWindow()
    {
        // Answers the first threat window among the top-level widgets, or null if there is none.
        // It looks again on each call, which lets a test both wait for a window and make sure that
        // none has opened.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<ApThreatWindow*>(widget))
                return window;
        }
        return nullptr;
    }

    // Writes EICAR into the watched home and waits until active protection quarantined it.
    bool plantEicar(const QString& path)
    {
        // Counts from the present number, so the method works more than once in a test: for a
        // second file the count is already 1 and it waits for 2. Besides the notification it
        // requires the file to be gone from its path, and answers false if either fails.
        const std::size_t before = blocked.count();
        writeFile(path, kEicar);
        return blocked.waitForCount(before + 1, 15000) && !QFileInfo::exists(path);
    }

    // As a member it exists before SetUp() runs, so it is listening before the application starts.
    NotificationSpy blocked { NotificationNames::kAvApFoundInfected };
};

TEST_F(ThreatWindowInAppTest, EicarOpensTheWindowAndIgnoreRestoresItForGood)
{
    ASSERT_TRUE(start()) << "start-up did not complete";
    ASSERT_TRUE(engine().activeProtection());
    const QString first = TestEnvironment::home() + QStringLiteral("/Downloads/eicar.com");
    const QString second = TestEnvironment::home() + QStringLiteral("/Downloads/eicar-2.com");

    ASSERT_TRUE(plantEicar(first));
    QPointer<ApThreatWindow> window = threatWindow();
    // The detection may be announced before the window is up, so the pointer is looked up again on
    // each try and holds the window once the condition is met.
    ASSERT_TRUE(TestEnvironment::waitFor([&window]() { return !(window = threatWindow()).isNull(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(labelText(window, "subtitleTextField"), text("one_threat_blocked"));
    EXPECT_EQ(labelText(window, "detailsTextField"), text("one_threat_blocked_description"));
    EXPECT_TRUE(navigator()->isThreatWindowShown());
    // Noted while the window is still alive, because the copy's path is needed after Ignore has
    // closed it.
    const QString copy = window->threat().value(ThreatRecord::QURANTINED_FILE_PATH).toString();
    EXPECT_EQ(window->threat().value(ThreatRecord::FILE_PATH).toString(), first);
    EXPECT_TRUE(QFileInfo::exists(copy));

    ASSERT_TRUE(plantEicar(second));
    EXPECT_EQ(threatWindow(), window) << "a second window opened";
    EXPECT_EQ(labelText(window, "subtitleTextField"), QStringLiteral("2 ") + text("multiple_threats_blocked"));
    EXPECT_EQ(labelText(window, "detailsTextField"), text("multiple_threats_blocked_description"));
    EXPECT_EQ(window->threat().value(ThreatRecord::FILE_PATH).toString(), first) << "the window acts on the first";
    ASSERT_EQ(recordedCopies().size(), 2);

    // Taken before Ignore, so that a new detection of the restored file would show as a higher
    // number.
    const std::size_t detections = blocked.count();
    press(window, "ignoreBoxButton");
    ASSERT_TRUE(closes(window));
    EXPECT_FALSE(navigator()->isThreatWindowShown());
    EXPECT_EQ(readFile(first), kEicar);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_FALSE(recordedCopies().contains(copy));
    EXPECT_EQ(recordedCopies().size(), 1) << "the second detection stays quarantined";
    // Active protection sees the file come back and leaves it alone.
    TestEnvironment::waitFor([]() { return false; }, 2000);
    EXPECT_EQ(blocked.count(), detections);
    EXPECT_EQ(readFile(first), kEicar);
    EXPECT_TRUE(threatWindow().isNull());
}

TEST_F(ThreatWindowInAppTest, IgnoreNeverReplacesAFileNowAtTheOriginalPath)
{
    ASSERT_TRUE(start()) << "start-up did not complete";
    const QString path = TestEnvironment::home() + QStringLiteral("/Documents/report.com");
    ASSERT_TRUE(plantEicar(path));
    QPointer<ApThreatWindow> window;
    ASSERT_TRUE(TestEnvironment::waitFor([&window]() { return !(window = threatWindow()).isNull(); }));
    const QString copy = window->threat().value(ThreatRecord::QURANTINED_FILE_PATH).toString();
    // The copy is later compared with its own earlier bytes, so the test does not depend on how
    // the quarantine stores its content.
    const QByteArray copyBytes = readFile(copy);

    const QByteArray newer = QByteArrayLiteral("the user's new report\n");
    // A new file takes the original path before the answer is given. Ignore then has to choose
    // between the two files, and must keep the user's newer one and leave the copy with its record
    // in quarantine.
    writeFile(path, newer);
    press(window, "ignoreBoxButton");
    // The window closes here although nothing was restored, unlike the case of an unreadable copy,
    // where it stays open.
    ASSERT_TRUE(closes(window));
    EXPECT_EQ(readFile(path), newer);
    EXPECT_EQ(readFile(copy), copyBytes) << "the quarantined copy changed";
    EXPECT_EQ(recordedCopies(), QStringList { copy });
    EXPECT_EQ(AppStorageManager::sharedManager().antivirusLastIgnoredPath(), QString())
        << "a file that was not restored stays ignored by active protection";
}

} // namespace
