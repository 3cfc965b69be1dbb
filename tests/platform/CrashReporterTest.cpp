/*
 * Crashes a child process on purpose and then checks, from the parent, the one report it left
 * behind: its content, the time in its name and its permissions.
 */
#include "platform/CrashReporter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

TEST(CrashReporterTest, FatalSignalWritesAReportAndStillEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "fast"); // the child must see this test's folder
    QTemporaryDir folder;
    const QString reports = folder.path() + QStringLiteral("/DiagnosticReports");
    // The statement runs in a child, so the parent survives to read the folder. KilledBySignal
    // fails if the handler exits normally instead of letting the signal end the process.
    EXPECT_EXIT(
        {
            CrashReporter::install(reports, QStringLiteral("harlix-antivirus"));
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");

    const QStringList files = QDir(reports).entryList({ QStringLiteral("harlix-antivirus-*.crash") }, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile report(reports + u'/' + files.first());
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray text = report.readAll();
    EXPECT_TRUE(text.contains("Process: harlix-antivirus"));
    EXPECT_TRUE(text.contains("Signal: 11 (SEGV)"));
    EXPECT_TRUE(text.contains("Backtrace:"));
    // Named after the moment in UTC, worked out without the C library's time functions.
    QDateTime named = QDateTime::fromString(
        files.first().mid(int(qstrlen("harlix-antivirus-")), 17), QStringLiteral("yyyy-MM-dd-HHmmss"));
    // The parsed value counts as local time; this keeps its digits and only declares them UTC.
    named.setTimeSpec(Qt::UTC);
    ASSERT_TRUE(named.isValid()) << files.first().toStdString();
    // Two minutes leave room for a slow run, yet a time zone mix-up of an hour would fail.
    EXPECT_LT(std::abs(named.secsTo(QDateTime::currentDateTimeUtc())), 120) << files.first().toStdString();
    EXPECT_FALSE(report.permissions() & (QFile::ReadOther | QFile::ReadGroup));
}
