#include "foundation/AppHelper.h"
#include "platform/Paths.h"
#include "shell/PostUninstallConfig.h"
#include "support/TestEnvironment.h"
#include "support/TestFiles.h"
#include "uninstaller/AppDelegate.h"
#include "uninstaller/AutostartEntry.h"
#include "uninstaller/PostUninstallLink.h"
#include "uninstaller/UninstallerPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hx::test::readFile;
using hx::test::TestEnvironment;
using hx::test::writeFile;

namespace {

// The entry the application itself writes when the user turns on starting at login.
void writeApplicationsEntry()
{
    // Written by the application's own helper, so the test follows its real format. The space in
    // the path makes the command need quoting.
    AppHelper({ QStringLiteral("/opt/harlix antivirus/bin/harlix-antivirus"), {} }).setLaunchAtLogin(true);
}

// Runs the uninstaller's steps with recorders in place of xdg-open and the console.
struct UninstallerRun
{
    QStringList opened;
    QStringList console;

    // The whole run happens in this constructor, so the two lists are complete once the object
    // exists. The delegate and its callbacks, which capture this, are gone by then.
    explicit UninstallerRun(bool openerStarts = true)
    {
        AppDelegate delegate({ UninstallerPaths::postinstallPath(), UninstallerPaths::autostartEntryPath(),
            [this, openerStarts](const QString& link) {
                opened.append(link);
                // Acts as the opener's report: false stands for a program that could not be
                // started. The link is recorded either way.
                return openerStarts;
            },
            [this](const QString& line) { console.append(line); } });
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_EQ(delegate.run(), 0);
        EXPECT_TRUE(delegate.terminateRequested());
    }
};

} // namespace

TEST(UninstallerTest, OpensOnlyAnAbsoluteWebLinkFromAThreeFieldUtf8Line)
{
    // The line must split at its commas into exactly three fields, so a comma inside the link has
    // to be written as %2C: "a%2Cb" comes back as "a,b", while a raw "a,b" makes four fields and
    // is refused. A trailing comma also adds a field. The scheme may be in capitals and is kept as
    // written. Other schemes, a missing host, bytes that are not UTF-8 and an empty file give an
    // empty link.
    const struct
    {
        QByteArray content;
        QString link;
    } rows[] = {
        { "https://www.harlix.example/bye?from=app,8F2C-11,1.0.1",
            QStringLiteral("https://www.harlix.example/bye?from=app") },
        { "HTTP://Www.Harlix.Example/bye,8F2C-11,1.0.1", QStringLiteral("HTTP://Www.Harlix.Example/bye") },
        { "https://x.example/a%2Cb?list=1%2C2,8F2C-11,1.0.1", QStringLiteral("https://x.example/a,b?list=1,2") },
        { "https://x.example/caf\xc3\xa9,8F2C-11,1.0.1", QStringLiteral("https://x.example/caf\u00e9") },
        { "<empty>,8F2C-11,1.0.1", QString() },
        { "https://x.example/bye,8F2C-11", QString() },
        { "https://x.example/a,b,8F2C-11,1.0.1", QString() },
        { "https://x.example/bye,8F2C-11,1.0.1,", QString() },
        { "file:///etc/passwd,8F2C-11,1.0.1", QString() },
        { "javascript:alert(1),8F2C-11,1.0.1", QString() },
        { "www.harlix.example/bye,8F2C-11,1.0.1", QString() },
        { "https:///no-host,8F2C-11,1.0.1", QString() },
        { "https://x.example/\xff\xfe,8F2C-11,1.0.1", QString() },
        { "", QString() },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.content.toStdString());
        EXPECT_EQ(PostUninstallLink::linkFromContent(row.content), row.link);
    }
}

TEST(UninstallerTest, RemovesTheAutostartEntryOnlyWhenItIsTheApplicationsOwn)
{
    // Each of these lacks one thing that marks the application's entry: the first has the login
    // option but another name, the second has the name but no option, and the third has both but
    // outside the [Desktop Entry] group.
    const QByteArray foreign = "[Desktop Entry]\nType=Application\nName=Other Tool\nExec=other --login-launch\n";
    const QByteArray noLoginLaunch
        = "[Desktop Entry]\nType=Application\nName=Harlix Antivirus\nExec=harlix-antivirus\n";
    const QByteArray otherGroup = "[Desktop Action x]\nName=Harlix Antivirus\nExec=harlix-antivirus --login-launch\n";
    enum Setup
    {
        Ours,
        Foreign,
        NoLoginLaunch,
        OtherGroup,
        LinkToOurs,
        Folder,
        Nothing
    };
    const struct
    {
        Setup setup;
        AutostartEntry::Outcome outcome;
    } rows[] = {
        { Ours, AutostartEntry::Outcome::Removed },
        { Foreign, AutostartEntry::Outcome::NotOurs },
        { NoLoginLaunch, AutostartEntry::Outcome::NotOurs },
        { OtherGroup, AutostartEntry::Outcome::NotOurs },
        { LinkToOurs, AutostartEntry::Outcome::NotOurs },
        { Folder, AutostartEntry::Outcome::NotOurs },
        { Nothing, AutostartEntry::Outcome::Absent },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(int(row.setup));
        // Starts each row with a fresh home, so an entry left by the row before cannot decide the
        // outcome.
        TestEnvironment::reset();
        const QString entry = UninstallerPaths::autostartEntryPath();
        const QString elsewhere = TestEnvironment::home() + QStringLiteral("/elsewhere.desktop");
        switch (row.setup) {
        case Ours:
            writeApplicationsEntry();
            break;
        case Foreign:
            ASSERT_TRUE(writeFile(entry, foreign));
            break;
        case NoLoginLaunch:
            ASSERT_TRUE(writeFile(entry, noLoginLaunch));
            break;
        case OtherGroup:
            ASSERT_TRUE(writeFile(entry, otherGroup));
            break;
        case LinkToOurs:
            writeApplicationsEntry();
            // Moves the genuine entry away and links to it from the old place. Its content would
            // pass, so only the fact that it is a link can make the difference.
            ASSERT_TRUE(QFile::rename(entry, elsewhere));
            ASSERT_TRUE(QFile::link(elsewhere, entry));
            break;
        case Folder:
            ASSERT_TRUE(QDir().mkpath(entry));
            break;
        case Nothing:
            break;
        }
        // exists() follows a link to its target, while isSymLink() looks at the link itself;
        // together they also notice a link whose target is gone.
        const bool existed = QFileInfo(entry).exists() || QFileInfo(entry).isSymLink();
        const QByteArray before = readFile(entry);

        const UninstallerRun run;
        // With no post-uninstall file there is no link to open, so the console gets just three
        // lines: an empty one, the result of the removal and the request to quit.
        ASSERT_EQ(run.console.size(), 3);
        EXPECT_EQ(run.console.at(0), QString());
        EXPECT_TRUE(run.console.at(1).startsWith(QStringLiteral("Script Output: "))) << run.console.at(1).toStdString();
        EXPECT_EQ(run.console.at(2), QStringLiteral("|AppDelegate| applicationShouldTerminate"));
        // A second removal shows the outcome that the run itself does not return. Where the run
        // removed the entry, it must now be absent; in the other rows nothing changed, so the same
        // outcome comes again.
        EXPECT_EQ(AutostartEntry::removeIfOurs(entry).outcome,
            row.outcome == AutostartEntry::Outcome::Removed ? AutostartEntry::Outcome::Absent : row.outcome);
        if (row.outcome == AutostartEntry::Outcome::Removed) {
            EXPECT_FALSE(QFileInfo::exists(entry));
        } else {
            EXPECT_EQ(QFileInfo(entry).exists() || QFileInfo(entry).isSymLink(), existed);
            // An entry that is not the application's must be left byte for byte as it was.
            EXPECT_EQ(readFile(entry), before);
        }
        if (row.setup == LinkToOurs) {
            EXPECT_TRUE(QFileInfo(elsewhere).isFile()) << "the link's target is not touched";
        }
    }
}

// Whatever link the application writes comes back exactly, a "%2C" or "%25" of its own included; lines written
// before the escaped form existed still read as they did (the table above).
TEST(UninstallerTest, EveryLinkTheApplicationWritesReadsBackExactly)
{
    // The links mix raw commas, percent signs and sequences that already look escaped. Unescaping
    // must undo exactly what was written: "a%2Cb" in a link must not come back as "a,b".
    const QString links[] = {
        QStringLiteral("https://x.example/bye"),
        QStringLiteral("https://x.example/a,b?c=1,2"),
        QStringLiteral("https://x.example/search?q=a%2Cb"),
        QStringLiteral("https://x.example/100%25/x%2c"),
        QStringLiteral("https://x.example/%2C,%25,%,"),
        QStringLiteral("https://x.example/caf\u00e9?a=%2C"),
        QStringLiteral("%https://x.example/"),
        QStringLiteral("%%2C%25"),
    };
    for (const QString& link : links) {
        SCOPED_TRACE(link.toStdString());
        const QString line = PostUninstallConfig::line(link, QStringLiteral("ID"), QStringLiteral("1.0.1"));
        // "a,b?c=1,2" has two commas of its own, which unescaped would split the line into five
        // fields instead of three.
        ASSERT_EQ(line.split(u',').size(), 3);
        EXPECT_EQ(PostUninstallLink::unescaped(line.section(u',', 0, 0)), link);
        // Links that are not openable are checked through unescaped() alone, since linkFromContent
        // gives back only links that may be opened.
        if (PostUninstallLink::isOpenable(link)) {
            EXPECT_EQ(PostUninstallLink::linkFromContent(line.toUtf8()), link);
        }
    }
}

TEST(UninstallerTest, ReadsThePathsAndTheLineTheApplicationWrites)
{
    // A relative XDG folder is ignored by both programs.
    qputenv("XDG_DATA_HOME", "relative/share");
    EXPECT_EQ(UninstallerPaths::dataFolder(), hx::dataFolder());
    TestEnvironment::reset();
    EXPECT_EQ(UninstallerPaths::dataFolder(), hx::dataFolder());
    // The two programs work out these paths separately. If they drifted apart, the uninstaller
    // would look in the wrong place and leave the entry behind.
    EXPECT_EQ(UninstallerPaths::postinstallPath(), PostUninstallConfig::filePath());
    EXPECT_EQ(UninstallerPaths::autostartEntryPath(), AppHelper::autostartEntryPath());

    writeApplicationsEntry();
    // The comma between the topics sends this link through the escaping on its way into the file
    // and back.
    const QString link = QStringLiteral("https://www.harlix.example/bye?topics=price,speed&lang=de");
    ASSERT_TRUE(PostUninstallConfig::write(PostUninstallConfig::line(
        link, QStringLiteral("8F2C11D4-0A6B-4E53-9C1B-2F3A4B5C6D7E"), QStringLiteral("1.0.1"))));
    const UninstallerRun run;
    // Comparing the whole list also proves that the link was opened once only.
    EXPECT_EQ(run.opened, QStringList { link });
    EXPECT_FALSE(QFileInfo::exists(UninstallerPaths::autostartEntryPath()));
    EXPECT_TRUE(QFileInfo::exists(UninstallerPaths::postinstallPath())) << "the uninstaller deletes no data";

    // No link from the backend: "<empty>" opens nothing.
    ASSERT_TRUE(PostUninstallConfig::write(
        PostUninstallConfig::line(QString(), QStringLiteral("ID"), QStringLiteral("1.0.1"))));
    EXPECT_TRUE(UninstallerRun().opened.isEmpty());
}

TEST(UninstallerTest, QuitsWithoutOpeningAnythingWhenThePostinstallFileIsMissingOrNotAFile)
{
    // No data folder at all: the entry still goes.
    writeApplicationsEntry();
    // A precondition, not a result: the test is about a missing folder, so it stops if one is
    // already there.
    ASSERT_FALSE(QFileInfo::exists(UninstallerPaths::dataFolder()));
    const UninstallerRun missing;
    EXPECT_TRUE(missing.opened.isEmpty());
    EXPECT_TRUE(missing.console.at(1).contains(QStringLiteral("removed the autostart entry")));
    EXPECT_FALSE(QFileInfo::exists(UninstallerPaths::autostartEntryPath()));

    // A link in the file's place is not followed.
    const QString target = TestEnvironment::home() + QStringLiteral("/planted");
    // The content would be accepted from a regular file, so an empty list below can only come from
    // the refusal to follow the link.
    ASSERT_TRUE(writeFile(target, "https://x.example/bye,ID,1.0.1"));
    ASSERT_TRUE(QDir().mkpath(UninstallerPaths::dataFolder()));
    ASSERT_TRUE(QFile::link(target, UninstallerPaths::postinstallPath()));
    EXPECT_TRUE(UninstallerRun().opened.isEmpty());

    // An opener that cannot start is reported and the uninstaller still ends.
    ASSERT_TRUE(QFile::remove(UninstallerPaths::postinstallPath()));
    ASSERT_TRUE(writeFile(UninstallerPaths::postinstallPath(), "https://x.example/bye,ID,1.0.1"));
    const UninstallerRun failing(false);
    EXPECT_EQ(failing.opened, QStringList { QStringLiteral("https://x.example/bye") });
    EXPECT_TRUE(failing.console.contains(
        QStringLiteral("|AppDelegate| uninstallBrowser. Cannot open the link: https://x.example/bye")));
    // The request to quit still comes last, after the failure has been reported.
    EXPECT_EQ(failing.console.last(), QStringLiteral("|AppDelegate| applicationShouldTerminate"));
}

TEST(UninstallerTest, ProgramRemovesTheEntryAndOpensTheLinkThroughXdgOpen)
{
    writeApplicationsEntry();
    // The escaped comma and the accented letter take different ways: the first is decoded when the
    // file is read, the second is percent-encoded for the opener.
    ASSERT_TRUE(writeFile(UninstallerPaths::postinstallPath(), "https://www.harlix.example/bye?x=a%2Cb&y=é,ID,1.0.1"));

    // A recording xdg-open first in PATH.
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QString record = bin.filePath(QStringLiteral("opened"));
    const QString opener = bin.filePath(QStringLiteral("xdg-open"));
    // The script records the number of its arguments and then each one on its own line. It writes
    // to a temporary name and renames it, so the record appears only when it is complete.
    ASSERT_TRUE(writeFile(opener,
        "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + QFile::encodeName(record) + ".tmp\" && mv \""
            + QFile::encodeName(record) + ".tmp\" \"" + QFile::encodeName(record) + "\"\n"));
    // Without the execute permission the search through PATH would pass over this file.
    ASSERT_TRUE(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Put in front so that this xdg-open is found before an installed one; the rest of PATH stays
    // because the script needs mv.
    environment.insert(QStringLiteral("PATH"), bin.path() + u':' + environment.value(QStringLiteral("PATH")));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(HX_UNINSTALLER_BINARY), {});
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    // The program's console lines are expected on standard error.
    const QString output = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(output.contains(QStringLiteral("Script Output: removed the autostart entry"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("|AppDelegate| applicationShouldTerminate")));
    EXPECT_FALSE(QFileInfo::exists(UninstallerPaths::autostartEntryPath()));

    // The opener may still be running when the uninstaller has ended, so the record is waited for,
    // up to 10 seconds.
    ASSERT_TRUE(TestEnvironment::waitFor([&] { return QFileInfo::exists(record); }, 10000));
    // The 1 shows that the link arrived as a single argument, its "&" and "?" untouched by a
    // shell. "%2C" has become a comma and "é" its two UTF-8 bytes, C3 and A9, in percent form.
    EXPECT_EQ(readFile(record), QByteArray("1\nhttps://www.harlix.example/bye?x=a,b&y=%C3%A9\n"));
}
