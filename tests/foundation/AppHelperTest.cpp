/*
 * Pins how AppHelper writes the Exec line for a login launch, keeps the autostart entry, probes
 * folders and answers the two settings links. The local readers form a chain: execValueOf takes
 * the raw value from the entry file and parseExec turns it into arguments, so the tests compare
 * what would be run as well as the text. The login tests act on the one entry file at
 * autostartEntryPath(), so the order of enabling, appending and disabling inside a test decides
 * its result.
 */
#include "foundation/AppHelper.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using hx::test::LogCapture;

namespace {

// Reads an Exec value back as a launcher does: string escapes first, then quoting, then "%%".
QStringList parseExec(const QString& value)
{
    QString line;
    // This pass must cover the whole value before any quote is read: \\" in the file becomes \"
    // here, which the second pass then takes as a quote character inside the argument.
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            line += next == u'n' ? QChar(u'\n')
                : next == u't'   ? QChar(u'\t')
                : next == u'r'   ? QChar(u'\r')
                : next == u's'   ? QChar(u' ')
                                 : next;
        } else {
            line += value[i];
        }
    }
    QStringList arguments;
    QString current;
    // started tells an empty quoted argument from a mere gap: "" sets it while current stays
    // empty, whereas two spaces in a row leave it false and add no argument.
    bool inQuotes = false, started = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (inQuotes && c == u'\\' && i + 1 < line.size()) {
            current += line[++i];
        } else if (c == u'"') {
            inQuotes = !inQuotes;
            started = true;
        } else if (c == u' ' && !inQuotes) {
            if (started)
                arguments.append(current);
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        arguments.append(current);
    for (QString& argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

// Gives what follows Exec= on the first line that starts with it, still escaped. A file that
// cannot be opened and one without such a line both give a null string, which parseExec turns into
// an empty list.
QString execValueOf(const QString& entryPath)
{
    QFile file(entryPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

} // namespace

TEST(AppHelperTest, ExecLinesAreQuotedAndEscapedForLaunchers)
{
    struct Case
    {
        QString path;
        QString expected;
    };
    const Case cases[] = {
        { QStringLiteral("/usr/bin/harlix-antivirus"), QStringLiteral("/usr/bin/harlix-antivirus --login-launch") },
        { QStringLiteral("/opt/My Apps/harlix"), QStringLiteral(R"("/opt/My Apps/harlix" --login-launch)") },
        { QStringLiteral("/tmp/100%/harlix"), QStringLiteral("/tmp/100%%/harlix --login-launch") },
        { QStringLiteral("/tmp/a\"b$c`d\\e"), QStringLiteral(R"("/tmp/a\\"b\\$c\\`d\\\\e" --login-launch)") },
        { QStringLiteral("/tmp/new\nline;'x'"), QStringLiteral(R"("/tmp/new\nline;'x'" --login-launch)") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QString exec = AppHelper::desktopExecLine({ c.path, QStringLiteral("--login-launch") });
        EXPECT_EQ(exec, c.expected);
        EXPECT_EQ(parseExec(exec), (QStringList { c.path, QStringLiteral("--login-launch") }));
    }
}

TEST(AppHelperTest, LoginItemIsOneAutostartEntryThatEnablingTwiceKeeps)
{
    LogCapture log;
    const QString path = AppHelper::autostartEntryPath();
    EXPECT_EQ(
        path, qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/com.morvalis.antivirus.desktop"));
    AppHelper helper({ QStringLiteral("/opt/Harlix Antivirus/bin/harlix-antivirus"), {} });
    EXPECT_FALSE(helper.isLaunchAtLoginEnabled());

    helper.setLaunchAtLogin(true);
    // The second call still reports a successful registration but skips the work, hence two
    // register lines and a single skip line below.
    helper.setLaunchAtLogin(true);
    EXPECT_TRUE(helper.isLaunchAtLoginEnabled());
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files), QStringList { QFileInfo(path).fileName() });
    EXPECT_EQ(parseExec(execValueOf(path)),
        (QStringList {
            QStringLiteral("/opt/Harlix Antivirus/bin/harlix-antivirus"), QStringLiteral("--login-launch") }));
    EXPECT_EQ(log.countOf(QStringLiteral("AppHelper::setLaunchAtLogin: mainAppService register OK. status=1.")), 2);
    EXPECT_EQ(log.countOf(QStringLiteral("mainAppService already enabled — skipping.")), 1);

    // The application moved: enabling points the same entry at the new place.
    AppHelper moved({ QStringLiteral("/usr/bin/harlix-antivirus"), {} });
    moved.setLaunchAtLogin(true);
    EXPECT_EQ(parseExec(execValueOf(path)).value(0), QStringLiteral("/usr/bin/harlix-antivirus"));
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files).size(), 1);

    moved.setLaunchAtLogin(false);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(moved.isLaunchAtLoginEnabled());
    EXPECT_TRUE(log.contains(QStringLiteral("AppHelper::setLaunchAtLogin: mainAppService unregister OK.")));
}

TEST(AppHelperTest, AnEntrySwitchedOffInTheSessionSettingsDoesNotCount)
{
    AppHelper helper({ QStringLiteral("/usr/bin/harlix-antivirus"), {} });
    helper.setLaunchAtLogin(true);
    QFile entry(AppHelper::autostartEntryPath());
    ASSERT_TRUE(entry.open(QIODevice::Append));
    entry.write("Hidden=true\n");
    // Closing flushes the added line to the file, which has to happen before the helper reads the
    // entry.
    entry.close();
    EXPECT_FALSE(helper.isLaunchAtLoginEnabled());
    helper.setLaunchAtLogin(true);
    EXPECT_TRUE(helper.isLaunchAtLoginEnabled()) << "enabling again replaces the switched-off entry";
}

TEST(AppHelperTest, AccessProbeFollowsTheFoldersLogsOnlyChangesAndLeavesNoDescriptorOpen)
{
    QTemporaryDir dir;
    const QString documents = dir.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(documents));
    AppHelper helper({ {}, { dir.path(), documents } });
    // Counts the links in /proc/self/fd, so it needs a Linux style /proc. QDir::System takes in
    // descriptors that lead to sockets, pipes or devices, which QDir::Files leaves out. A
    // descriptor the listing itself opens is in both counts and cancels out.
    const auto openDescriptors
        = []() { return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(); };

    LogCapture log;
    const qsizetype before = openDescriptors();
    // One leaked descriptor per probe would show as 200 more. The loop also leaves a single log
    // line, since the first answer counts as a change and the 199 after it do not.
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE(helper.hasFullDiskPermission());
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(log.texts(), QStringList { QStringLiteral("AppHelper::hasFullDiskPermission: Changed to: YES.") });

    // One missing folder is enough for a no, though its parent in the list still exists.
    ASSERT_TRUE(QDir(documents).removeRecursively());
    EXPECT_FALSE(helper.hasFullDiskPermission());
    EXPECT_FALSE(helper.hasFullDiskPermission());
    EXPECT_EQ(log.texts(),
        (QStringList { QStringLiteral("AppHelper::hasFullDiskPermission: Changed to: YES."),
            QStringLiteral("AppHelper::hasFullDiskPermission: Changed to: NO"),
            QStringLiteral("AppHelper::hasFullDiskPermission: Changed to: NO.") }));

    AppHelper defaults(AppHelper::defaultEnvironment());
    EXPECT_EQ(defaults.hasFullDiskPermission(), true) << "the test home is reachable";
}

TEST(AppHelperTest, SystemSettingsLinksOpenNothing)
{
    LogCapture log;
    AppHelper helper({ {}, {} });
    EXPECT_FALSE(helper.openSettings());
    EXPECT_FALSE(helper.openPrivacySettings());
    EXPECT_TRUE(log.contains(QStringLiteral("AppHelper::openSettings: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("AppHelper::openPrivacySettings: ")));
}
