// The list of unresolved threats the dashboard's red status leads to: what each row says in either language, and the
// answers from the keyboard alone.
#include "engine/quarantine/ThreatRecord.h"
#include "engine/quarantine/UnresolvedThreats.h"
#include "foundation/AppStorageManager.h"
#include "foundation/LocalString.h"
#include "screens/threat/UnresolvedThreatsTableSource.h"
#include "screens/threat/UnresolvedThreatsVC.h"
#include "support/OtherUser.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "uikit/buttons/BoxButton.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <pwd.h>

using namespace hx::test;

namespace {

// A threat left in place as active protection or a scan notes it.
QVariantMap noted(const QString& path, const QString& result, const QString& cause = QString())
{
    QVariantMap record { { ThreatRecord::THREAT_NAME, QStringLiteral("Eicar-Test-Signature") },
        { ThreatRecord::ACTION_RESULT, result } };
    // With no cause the record gets no FAILURE_CAUSE key at all, rather than an empty one; the
    // "None" record in the first test is noted this way.
    if (!cause.isEmpty())
        record.insert(ThreatRecord::FAILURE_CAUSE, cause);
    ThreatRecord::setFilePath(record, QFile::encodeName(path));
    // The path has to be set before this call, as the record is all it gets to find the file by.
    // Callers write the file to disk first.
    ThreatRecord::captureFileIdentity(record);
    // An EXPECT and not an ASSERT: a fatal assertion returns without a value, which a function
    // returning a record can't do.
    EXPECT_EQ(UnresolvedThreats::note({ record }), 1) << path.toStdString();
    return record;
}

// Column 0 is left out here and in headerTexts, so both lists line up: text 0 is the file, 1 the
// threat, 2 the reason, 3 the owner.
QStringList rowTexts(QTableView* table, int row)
{
    QStringList texts;
    for (int column = 1; column < table->model()->columnCount(); ++column)
        texts << table->model()->index(row, column).data().toString();
    return texts;
}

QStringList headerTexts(QTableView* table)
{
    QStringList texts;
    for (int column = 1; column < table->model()->columnCount(); ++column)
        texts << table->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return texts;
}

class UnresolvedThreatsListTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    // The language is shared by the whole application and the first test ends in German, so each
    // test hands it back as English.
    void TearDown() override { LocalString::setAppLanguageCode(QStringLiteral("en")); }

    std::unique_ptr<UnresolvedThreatsVC> open()
    {
        auto screen = std::make_unique<UnresolvedThreatsVC>();
        // The spy is connected before show(), which sets off the load. wait() counts only signals
        // that arrive while it waits, so the load has to finish after show() has returned.
        QSignalSpy loaded(screen.get(), &UnresolvedThreatsVC::loaded);
        screen->resize(900, 600);
        screen->show();
        EXPECT_TRUE(loaded.wait(5000));
        return screen;
    }

    static QTableView* table(UnresolvedThreatsVC& screen)
    {
        return screen.findChild<QTableView*>(QStringLiteral("threatsTableView"));
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

TEST_F(UnresolvedThreatsListTest, EachRowSaysTheFileTheThreatWhyItWasLeftAndWhoseItIs)
{
    // The records are noted once and the screen is built anew for each language, so the wording
    // has to come from the language at display time and not from the record.
    const QString locked = path(QStringLiteral("locked.com"));
    const QString notCleaned = path(QStringLiteral("not-cleaned.com"));
    const QString theirs = path(QStringLiteral("theirs.com"));
    for (const QString& file : { locked, notCleaned, theirs })
        ASSERT_TRUE(writeFile(file, "X5O!P"));
    // Where the owner can't be changed the file stays with the running user. The reason is still
    // checked, as it comes from the noted cause; only the owner's name is then left unchecked.
    if (canActAsOtherUser()) {
        ASSERT_TRUE(giveToOtherUser(theirs));
    }
    // The order of these notes is the order of the rows checked below: locked 0, not-cleaned 1,
    // theirs 2.
    noted(locked, QStringLiteral("Failed"), QStringLiteral("NoPermission"));
    noted(notCleaned, QStringLiteral("None"));
    QVariantMap apRecord = noted(theirs, QStringLiteral("Failed"), QStringLiteral("OtherOwner"));
    // Active protection names the threat by the file's path: the engine's details name it in the list.
    apRecord.insert(ThreatRecord::THREAT_NAME, theirs);
    apRecord.insert(ThreatRecord::THREAT_DETAILS, QStringLiteral("Virus.Eicar-Test-Signature"));
    // The same file noted a second time counts as 1 again but replaces its record: four notes for
    // three files give the three rows expected below.
    ASSERT_EQ(UnresolvedThreats::note({ apRecord }), 1);
    // getpwuid returns null for a user without an entry and may reuse its buffer on the next call,
    // so the name is checked and copied straight away. An empty name skips the owner check.
    const passwd* other = ::getpwuid(::geteuid() == 0 ? kOtherUid : ::geteuid());
    const QString otherName = canActAsOtherUser() && other ? QString::fromLocal8Bit(other->pw_name) : QString();

    // The expected words are written out instead of looked up, so that a changed or missing
    // translation fails the test. The third row's owner is a user name, the same in both
    // languages, and is compared apart.
    const struct
    {
        const char* language;
        QStringList headers;
        QStringList locked;
        QStringList notCleaned;
        QString theirsWhy;
    } cases[] = {
        { "en",
            { QStringLiteral("File"), QStringLiteral("Threat"), QStringLiteral("Why it was left"),
                QStringLiteral("Owner") },
            { locked, QStringLiteral("Eicar-Test-Signature"), QStringLiteral("you lack the permission"),
                QStringLiteral("You") },
            { notCleaned, QStringLiteral("Eicar-Test-Signature"), QStringLiteral("no action was taken"),
                QStringLiteral("You") },
            QStringLiteral("belongs to another user") },
        { "de",
            { QStringLiteral("Datei"), QStringLiteral("Bedrohung"), QStringLiteral("Warum belassen"),
                QStringLiteral("Besitzer") },
            { locked, QStringLiteral("Eicar-Test-Signature"), QStringLiteral("Ihnen fehlt die Berechtigung"),
                QStringLiteral("Sie") },
            { notCleaned, QStringLiteral("Eicar-Test-Signature"), QStringLiteral("es wurde nichts unternommen"),
                QStringLiteral("Sie") },
            QString::fromUtf8("gehört einem anderen Benutzer") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        // Set before open(), so that the new screen takes its texts in this language.
        LocalString::setAppLanguageCode(QString::fromLatin1(c.language));
        auto screen = open();
        QTableView* list = table(*screen);
        ASSERT_EQ(list->model()->rowCount(), 3);
        EXPECT_EQ(headerTexts(list), c.headers);
        EXPECT_EQ(rowTexts(list, 0), c.locked);
        EXPECT_EQ(rowTexts(list, 1), c.notCleaned);
        const QStringList theirRow = rowTexts(list, 2);
        EXPECT_EQ(
            theirRow.mid(0, 3), (QStringList { theirs, QStringLiteral("Virus.Eicar-Test-Signature"), c.theirsWhy }));
        if (!otherName.isEmpty()) {
            EXPECT_EQ(theirRow.at(3), otherName);
        }
        EXPECT_EQ(screen->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(),
            LocalString::forKey(QStringLiteral("Unresolved_title")));
    }
}

// From the keyboard alone: Tab reaches the table, the arrows choose a row, Space ticks it, Tab reaches the answers
// and Space presses them. Remove deletes the user's own file; Ignore leaves the file and no longer counts it.
TEST_F(UnresolvedThreatsListTest, RemoveAndIgnoreFromTheKeyboard)
{
    // Both files are noted with NoPermission although the user owns them and may delete them: a
    // failure on record must not keep Remove from trying again.
    const QString removed = path(QStringLiteral("removed.com"));
    const QString ignored = path(QStringLiteral("ignored.com"));
    for (const QString& file : { removed, ignored }) {
        ASSERT_TRUE(writeFile(file, "X5O!P"));
        noted(file, QStringLiteral("Failed"), QStringLiteral("NoPermission"));
    }
    auto screen = open();
    screen->activateWindow();
    // focusWidget() is null while no window of the application is active, and focusOn uses it
    // without a check.
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
    QTableView* list = table(*screen);
    // Presses Tab until the target has the focus, at most 12 times, so a broken tab order fails
    // instead of looping. A direct child counts as well, because a BoxButton may hold the focus in
    // its inner button.
    const auto focusOn = [](QWidget* target) {
        for (int presses = 0; presses < 12
             && !(QApplication::focusWidget() == target || QApplication::focusWidget()->parentWidget() == target);
             ++presses)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        return QApplication::focusWidget() == target || QApplication::focusWidget()->parentWidget() == target;
    };
    screen->findChild<QWidget*>(QStringLiteral("backButton"))->setFocus();
    ASSERT_TRUE(focusOn(list));
    QSignalSpy finished(screen.get(), &UnresolvedThreatsVC::actionFinished);
    QSignalSpy loaded(screen.get(), &UnresolvedThreatsVC::loaded);

    // The first row, ticked with Space; Remove.
    QTest::keyClick(list, Qt::Key_Space);
    // No arrow was pressed before Space, so the first row must be current as soon as Tab reaches
    // the table. It is removed.com, the first one noted.
    ASSERT_EQ(screen->tableSource()->getSelected().size(), 1);
    ASSERT_EQ(UnresolvedThreatsTableSource::rowID(screen->tableSource()->getSelected().first()), removed);
    auto* remove = screen->findChild<BoxButton*>(QStringLiteral("removeBoxButton"));
    // Checked before focusOn, as Tab passes over a disabled button.
    ASSERT_TRUE(remove->isEnabled());
    ASSERT_TRUE(focusOn(remove));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(finished.wait(5000));
    // The action may be reported finished before the list has loaded again, so the row count is
    // polled.
    EXPECT_TRUE(TestEnvironment::waitFor([&]() { return list->model()->rowCount() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(removed));
    EXPECT_EQ(QApplication::focusWidget(), list) << "the keyboard did not come back to the list";

    // The row left, chosen with the arrows; Ignore.
    ASSERT_TRUE(focusOn(list));
    // Down alone chooses the row this time, without Space to tick it, and that has to be enough
    // for Ignore to act on it.
    QTest::keyClick(list, Qt::Key_Down);
    auto* ignore = screen->findChild<BoxButton*>(QStringLiteral("ignoreBoxButton"));
    ASSERT_TRUE(TestEnvironment::waitFor([&]() { return ignore->isEnabled(); }));
    ASSERT_TRUE(focusOn(ignore));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_TRUE(TestEnvironment::waitFor([&]() { return list->model()->rowCount() == 0; }));
    EXPECT_TRUE(QFileInfo::exists(ignored)) << "Ignore leaves the file";
    // The file is still on disk, so the list is empty only because an ignored threat no longer
    // counts.
    EXPECT_TRUE(UnresolvedThreats::stillPresent().isEmpty());
    EXPECT_EQ(AppStorageManager::sharedManager().antivirusLastIgnoredPath(), ignored);
    auto* result = screen->findChild<QLabel*>(QStringLiteral("resultLabel"));
    EXPECT_TRUE(TestEnvironment::waitFor([&]() {
        return result->isVisible() && result->text() == LocalString::forKey(QStringLiteral("Unresolved_empty"));
    })) << result->text().toStdString();
    // An empty list has no row to go back to, so the focus moves to the back button instead of the
    // table.
    EXPECT_EQ(QApplication::focusWidget(), screen->findChild<QWidget*>(QStringLiteral("backButton")));
}

} // namespace
