/*
 * Reruns the current test case in a child process under a new mount namespace. An environment
 * variable holding the folder tells the two runs apart: the child finds it set and goes on, while
 * the first run waits and reports the child's result.
 */
#include "support/PrivateFolder.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace hx::test {

namespace {

const char* const kVariable = "HX_TEST_PRIVATE_FOLDER";

} // namespace

bool inPrivateFolder(const char* folder)
{
    // The value must equal the folder: one set for /opt does not count for another.
    if (qgetenv(kVariable) == folder)
        return true;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString name = QString::fromLatin1(test->test_suite_name()) + u'.' + QString::fromLatin1(test->name());
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kVariable), QString::fromLatin1(folder));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // unshare makes the new namespace's mounts private: the tmpfs never shows outside it.
    child.start(QStringLiteral("unshare"),
        { QStringLiteral("--mount"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
            QStringLiteral("mount -t tmpfs hx-test \"$1\" && shift && exec \"$@\""), QStringLiteral("sh"),
            QString::fromLatin1(folder), QCoreApplication::applicationFilePath(),
            QStringLiteral("--gtest_filter=") + name });
    // The shell execs the test program, so the exit code is the program's own, or that of a failed
    // mount.
    const bool finished = child.waitForFinished(180000);
    const QByteArray output = child.readAll();
    // A skipped case also exits with 0, so the output must show one passed test.
    EXPECT_TRUE(finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0
        && output.contains("[  PASSED  ] 1 test"))
        << "the case in a mount namespace with a private " << folder << ":\n"
        << output.toStdString();
    if (!finished)
        child.kill();
    return false;
}

} // namespace hx::test
