// The dashboard's drop-down menu: opening, closing, the entries' notifications and Send Logs.
#include "HomeTestSupport.h"

#include "foundation/AppConfig.h"
#include "foundation/LabelConfigModel.h"
#include "foundation/LocalString.h"
#include "foundation/NotificationNames.h"
#include "platform/Log.h"
#include "shell/home/HomeVC.h"
#include "support/LogCapture.h"
#include "support/NotificationSpy.h"
#include "support/TestEnvironment.h"
#include "uikit/AlertPresenter.h"
#include "uikit/menu/ContextMenuView.h"
#include "uikit/menu/HideMenusClickerView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace hx::test;

namespace {

// Drives the dashboard's drop-down menu and checks the notifications, alerts and files its entries
// produce. Alerts go to a recorder that answers at once, so no dialog blocks a test, and links go
// to a scripted xdg-open whose exit status the test picks. The fixture installs the recorder
// before each test and removes it afterwards. Opening links and sending logs finish later, so
// tests wait for an alert or for the sendLogsFinished signal before they look at results. Log
// tests write the source file first, then compare the copy at the destination.
class RecordingAlerts : public AlertPresenter
{
public:
    int runModal(const Alert& alert) override
    {
        alerts.push_back(alert);
        return 0;
    }
    std::vector<Alert> alerts;
};

// Keeps the posting order and repeated names, since the tests compare whole sequences.
QStringList namesPosted(const NotificationSpy& spy)
{
    QStringList names;
    for (const auto& record : spy.records())
        names << record.notification.name;
    return names;
}

// A stand-in "xdg-open" first on PATH that runs the given shell lines, so no browser starts.
class ScriptedOpener
{
public:
    explicit ScriptedOpener(const QByteArray& body)
        : m_previousPath(qgetenv("PATH"))
    {
        // The script must be closed before it is run, as Linux refuses to execute a file still
        // open for writing, and it needs the execute permission to be picked up from PATH.
        QFile script(m_folder.filePath(QStringLiteral("xdg-open")));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\n" + body + "\n");
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + m_previousPath);
    }
    // PATH is restored before the members are destroyed, so it no longer names the temporary
    // folder when QTemporaryDir deletes it.
    ~ScriptedOpener() { qputenv("PATH", m_previousPath); }

private:
    QTemporaryDir m_folder;
    QByteArray m_previousPath;
};

class HomeMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto presenter = std::make_unique<RecordingAlerts>();
        // AlertPresenter takes the recorder over on the next line; this pointer is valid only
        // until TearDown replaces the instance.
        alerts = presenter.get();
        AlertPresenter::setInstance(std::move(presenter));
    }
    void TearDown() override { AlertPresenter::setInstance(nullptr); }

    // Runs one export and returns the flag carried by the finished signal. QSignalSpy::wait()
    // reports only signals that arrive while it is waiting, so this depends on the export
    // finishing from the event loop and not inside clickSendLogs(). False means either that the
    // export reported failure or that nothing came within 5 seconds; a test expecting false has to
    // check the alert as well.
    bool sendLogs(ContextMenuView& menu)
    {
        QSignalSpy finished(&menu, &ContextMenuView::sendLogsFinished);
        menu.clickSendLogs();
        if (!finished.wait(5000))
            return false;
        return finished.front().front().toBool();
    }

    // Opening with WriteOnly truncates, so a second call replaces the log's text and does not
    // append to it. A failed ASSERT_TRUE returns from this helper only, not from the calling test.
    static void writeLog(const QByteArray& text)
    {
        QDir().mkpath(QFileInfo(ContextMenuView::sendLogsSource()).absolutePath());
        QFile log(ContextMenuView::sendLogsSource());
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(text);
    }

    RecordingAlerts* alerts = nullptr;
};

TEST_F(HomeMenuTest, OpensFromTheInfoButtonAndAnyClickOutsideClosesIt)
{
    FakeHomeWorld world;
    HomeVC home(world.services());
    home.resize(960, 640);
    home.show();
    EXPECT_FALSE(home.isMenuOpen());
    home.clickInfo();
    ASSERT_TRUE(home.isMenuOpen());
    auto* catcher = home.findChild<HideMenusClickerView*>();
    ASSERT_TRUE(catcher && catcher->isVisible());
    EXPECT_TRUE(home.contextMenuView()->geometry().right() <= home.width()) << "the menu stays inside the window";

    // A spy without a name records every notification. It is created after the menu has opened, so
    // that whatever the opening posted is not in the list.
    NotificationSpy all;
    QTest::mouseClick(catcher, Qt::LeftButton, {}, QPoint(10, 300));
    EXPECT_EQ(namesPosted(all), QStringList { NotificationNames::NT_HIDE_CONTEXT }) << "one close, nothing opened";
    EXPECT_FALSE(home.isMenuOpen());
    EXPECT_FALSE(catcher->isVisible());
}

TEST_F(HomeMenuTest, EveryEntryClosesThePopupsFirstThenDoesItsWork)
{
    // The order matters and NT_HIDE_CONTEXT really is expected twice, because the lists are
    // compared exactly. An entry's own notification has to come after these four: posted earlier,
    // its panel would be closed again by the hide that follows.
    const QStringList closing { NotificationNames::NT_HIDE_ABOUT, NotificationNames::NT_HIDE_CONTEXT,
        NotificationNames::NT_HIDE_UPDATE, NotificationNames::NT_HIDE_CONTEXT };
    ContextMenuView menu;
    {
        NotificationSpy all;
        menu.clickAbout();
        EXPECT_EQ(namesPosted(all), closing + QStringList { NotificationNames::NT_TOGGLE_ABOUT });
    }
    {
        NotificationSpy all;
        menu.clickUpdate();
        EXPECT_EQ(namesPosted(all), closing + QStringList { NotificationNames::NT_TOGGLE_UPDATE_SCREEN });
    }
    {
        // No support link stored: nothing opens, and the user is told.
        NotificationSpy all;
        menu.clickSupport();
        EXPECT_EQ(namesPosted(all), closing);
        ASSERT_TRUE(TestEnvironment::waitFor([this] { return !alerts->alerts.empty(); }));
        EXPECT_EQ(alerts->alerts.front().title.toStdString(), "The link could not be opened");
        EXPECT_EQ(alerts->alerts.front().message.toStdString(), "No address is known for this link yet.");
    }
}

// The log says whether a link really opened (xdg-open's exit status, not its start). Uninstall tells the user how to
// remove the package either way, and the page's address when it did not open; a support link that did not open is
// shown as an address to open by hand.
TEST_F(HomeMenuTest, ALinkThatDidNotOpenSaysSoAndUninstallNamesThePackageCommand)
{
    const QString uninstallPage = AppConfig::uninstallUrl().toString();
    // An empty address would make the later check meaningless, since contains() is true for an
    // empty string whatever the message says.
    ASSERT_FALSE(uninstallPage.isEmpty());
    struct Case
    {
        const char* what;
        QByteArray opener;
        bool opened;
    };
    const Case cases[] = {
        { "opened", "exit 0", true },
        { "no program for the link", "echo 'xdg-open: no method available' >&2; exit 3", false },
    };
    const struct
    {
        const char* language;
        const char* title;
        const char* notOpened;
    } languages[] = { { "en", "Uninstall Harlix Antivirus", "The uninstall page could not be opened." },
        { "de", "Harlix Antivirus deinstallieren", "Die Seite zur Deinstallation konnte nicht geöffnet werden." } };
    for (const Case& c : cases) {
        for (const auto& language : languages) {
            SCOPED_TRACE(std::string(c.what) + " " + language.language);
            LocalString::setAppLanguageCode(QString::fromLatin1(language.language));
            // Declared inside the loop so that PATH is put back after each round and the next
            // script is not stacked on this one.
            ScriptedOpener opener(c.opener);
            LogCapture log;
            // The recorder lives for the whole test; without this the wait below would be
            // satisfied at once by the previous round's alert.
            alerts->alerts.clear();
            ContextMenuView menu;
            menu.clickUninstall();
            ASSERT_TRUE(TestEnvironment::waitFor([this] { return !alerts->alerts.empty(); }, 10000));
            const AlertPresenter::Alert& alert = alerts->alerts.front();
            EXPECT_EQ(alert.title, QString::fromUtf8(language.title));
            EXPECT_TRUE(alert.message.contains(QStringLiteral("sudo apt remove harlix-antivirus")))
                << alert.message.toStdString();
            // Comparing with !c.opened checks both directions: the sentence and the address must
            // appear after a failure and must be absent after a success.
            EXPECT_EQ(alert.message.contains(QString::fromUtf8(language.notOpened)), !c.opened);
            EXPECT_EQ(alert.message.contains(uninstallPage), !c.opened);
            EXPECT_EQ(log.countOf(QStringLiteral("clickUninstall]. Success open url: ")), c.opened ? 1 : 0);
            EXPECT_EQ(log.countOf(QStringLiteral("clickUninstall]. Failed to open url: ")), c.opened ? 0 : 1);
        }
    }
    // The loop ends in German, while the texts expected below are English.
    LocalString::setAppLanguageCode(QStringLiteral("en"));

    LabelConfigModel label;
    label.linkSupport = QStringLiteral("https://support.harlix.example/help");
    label.storeSharedInstance();
    ScriptedOpener failing("exit 4");
    alerts->alerts.clear();
    ContextMenuView menu;
    menu.clickSupport();
    ASSERT_TRUE(TestEnvironment::waitFor([this] { return !alerts->alerts.empty(); }, 10000));
    EXPECT_EQ(alerts->alerts.front().title.toStdString(), "The link could not be opened");
    EXPECT_EQ(alerts->alerts.front().message,
        QStringLiteral("Open this address in a web browser:\nhttps://support.harlix.example/help"));
}

TEST_F(HomeMenuTest, SendLogsCopiesTheLogIntoDocumentsOwnerOnlyAndReplacesTheLastCopy)
{
    writeLog("first run\n");
    ContextMenuView menu;
    ASSERT_TRUE(sendLogs(menu));
    QFile copy(ContextMenuView::sendLogsDestination());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("first run\n"));
    // The same QFile is opened again after the second export, and open() fails on a file that is
    // already open.
    copy.close();
    // The keyword struct is needed because the function stat() hides the type of the same name.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(copy.fileName()).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions: read
    // and write for the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::vector<QString> lines;
    hx::setLogTap([&lines](const hx::LogRecord& record) { lines.push_back(record.text); });
    writeLog("second run\n");
    ASSERT_TRUE(sendLogs(menu));
    // The tap holds a reference to lines, so it is removed before that vector goes out of scope.
    hx::setLogTap({});
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("second run\n"));
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), QStringLiteral("Removed previous log file from Documents")), lines.end());
    // Each export says where the copy is.
    ASSERT_EQ(alerts->alerts.size(), 2u);
    for (const auto& alert : alerts->alerts) {
        EXPECT_EQ(alert.title.toStdString(), "Log saved");
        EXPECT_EQ(alert.message, QStringLiteral("The application's log was saved as %1.").arg(copy.fileName()));
    }
    // QDir::Hidden makes the listing include names that start with a dot, so a leftover hidden
    // temporary file would raise the count above 1.
    EXPECT_EQ(QDir(QFileInfo(copy.fileName()).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file is left behind";
}

TEST_F(HomeMenuTest, SendLogsNeverWritesThroughALinkPlantedAtTheDestination)
{
    writeLog("the log\n");
    const QString victim = TestEnvironment::home() + QStringLiteral("/victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    // The folder has to exist first, or the link could not be created in it.
    QDir().mkpath(QFileInfo(ContextMenuView::sendLogsDestination()).absolutePath());
    ASSERT_TRUE(QFile::link(victim, ContextMenuView::sendLogsDestination()));

    ContextMenuView menu;
    ASSERT_TRUE(sendLogs(menu));
    QFile file(victim);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("precious")) << "the link's target is untouched";
    // Built after the export because QFileInfo caches what it reads. Both checks are needed:
    // isFile() follows links and would also be true for a link to victim.txt, so isSymLink() has
    // to rule that out.
    const QFileInfo destination(ContextMenuView::sendLogsDestination());
    EXPECT_FALSE(destination.isSymLink());
    EXPECT_TRUE(destination.isFile());
}

TEST_F(HomeMenuTest, SendLogsWithoutALogSaysSo)
{
    // No log is written first, so this test depends on the source file not being there from an
    // earlier one.
    ContextMenuView menu;
    EXPECT_FALSE(sendLogs(menu));
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts.front().title.toStdString(), "Cannot export logs");
    EXPECT_TRUE(alerts->alerts.front().message.isEmpty());
    EXPECT_EQ(alerts->alerts.front().buttons, QStringList { QStringLiteral("OK") });
    // A failed export must not leave an empty file at the destination.
    EXPECT_FALSE(QFileInfo::exists(ContextMenuView::sendLogsDestination()));
}

} // namespace
