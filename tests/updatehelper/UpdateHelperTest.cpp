// The update helper as root on behalf of a desktop user: every package it must refuse, and a real installation of a
// small test package (never the product) from version 1.0 to 1.1, directly and through sudo.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/TestPackages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using hx::test::buildTestPackage;
using hx::test::installedPackageVersion;
using hx::test::runTool;
using hx::test::writeFile;

namespace {

// Runs a private copy of the update helper on freshly built packages, then checks its exit status,
// its output and the version the package system reports. SetUp lays out a prefix with the package
// name and one trusted public key; makePackage, sign and giveTo prepare the files, and helper()
// runs the program on them. Both tests first install version 1.0, so that there is something to
// compare a candidate with. Files are built and signed as root, so ownership is handed to the
// caller last, just before the helper runs. The tests change the machine's real package database,
// hence the purge before and after.
constexpr uid_t kCaller = 65534; // nobody: a desktop user who is not root
// One test package name per process, so that test runs on one machine never remove each other's package.
const QString kPackage = QStringLiteral("harlix-selfupdate-test-%1").arg(::getpid());
// Another package manager may hold the lock for a while.
const QString kLockWait = QStringLiteral("DPkg::Lock::Timeout=300");

QString installedVersion()
{
    return installedPackageVersion(kPackage);
}

class UpdateHelperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: the update helper refuses to run without it, since it installs packages";
        // QTemporaryDir creates its folder for the owner alone, so without the chmod below kCaller
        // could not reach the files in it.
        ASSERT_TRUE(m_root.isValid());
        // Files the caller hands over must be reachable with the caller's rights.
        ::chmod(m_root.path().toLocal8Bit().constData(), 0755);
        const QDir root(m_root.path());
        ASSERT_TRUE(root.mkpath(QStringLiteral("prefix/libexec/harlix-antivirus")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("prefix/share/harlix-antivirus/update/keys")));
        ASSERT_TRUE(root.mkpath(QStringLiteral("files")));
        // helper() passes no path to the trust folder, neither as argument nor in the environment.
        // The copy therefore sits in the same libexec and share layout under one prefix, with the
        // trust files beside it.
        m_helper = root.filePath(QStringLiteral("prefix/libexec/harlix-antivirus/harlix-update-helper"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(HX_UPDATE_HELPER_PATH), m_helper));
        m_trust = root.filePath(QStringLiteral("prefix/share/harlix-antivirus/update"));
        ASSERT_TRUE(writeFile(m_trust + QStringLiteral("/package"), kPackage.toUtf8() + '\n'));
        m_key = makeKey(QStringLiteral("trusted"));
        // Just the public half goes into the trust folder. The private key stays in m_root, where
        // sign() uses it.
        ASSERT_TRUE(runTool(QStringLiteral("openssl"),
            { QStringLiteral("pkey"), QStringLiteral("-in"), m_key, QStringLiteral("-pubout"), QStringLiteral("-out"),
                m_trust + QStringLiteral("/keys/trusted.pem") }));
        // The result is not checked, because normally there is nothing to purge. Process IDs
        // recur, though, and a package left under the same name would spoil the installation of
        // 1.0.
        runTool(QStringLiteral("apt-get"),
            { QStringLiteral("-o"), kLockWait, QStringLiteral("--yes"), QStringLiteral("purge"), kPackage });
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp skipped the test, so the root check is needed
        // here again.
        if (::geteuid() == 0)
            runTool(QStringLiteral("apt-get"),
                { QStringLiteral("-o"), kLockWait, QStringLiteral("--yes"), QStringLiteral("purge"), kPackage });
    }

    // Returns the path of a new private key, for example "trusted.key" in m_root. EXPECT is used
    // because the ASSERT macros do not compile in a function that returns a value.
    QString makeKey(const QString& name) const
    {
        const QString path = m_root.filePath(name + QStringLiteral(".key"));
        EXPECT_TRUE(runTool(QStringLiteral("openssl"),
            { QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                QStringLiteral("-out"), path }));
        return path;
    }

    // A minimal package with one file that says its version.
    QString makePackage(const QString& version, const QString& name = kPackage) const
    {
        // Name and version are both in the path, so several versions can lie side by side. The
        // same pair gives the same path again: building 1.0 a second time replaces the first file.
        const QString deb = m_root.filePath(QStringLiteral("files/%1_%2.deb").arg(name, version));
        EXPECT_TRUE(
            buildTestPackage(m_root.filePath(QStringLiteral("tree-%1-%2").arg(name, version)), deb, name, version));
        return deb;
    }

    QString sign(const QString& deb, const QString& key) const
    {
        // The signature lies next to the package, so signing one package with a second key would
        // overwrite the first signature. Ed25519 signs the whole message and not a digest made
        // beforehand, hence -rawin.
        const QString signature = deb + QStringLiteral(".sig");
        EXPECT_TRUE(runTool(QStringLiteral("openssl"),
            { QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-rawin"), QStringLiteral("-inkey"),
                key, QStringLiteral("-in"), deb, QStringLiteral("-out"), signature }));
        return signature;
    }

    static void giveTo(const QString& path, uid_t owner)
    {
        // lchown changes a symbolic link itself and not its target, which matters for link.deb.
        // The number serves as user and group alike.
        ASSERT_EQ(::lchown(path.toLocal8Bit().constData(), owner, owner), 0);
    }

    struct Result
    {
        int status = -1;
        QString output;
    };

    // The helper as sudo runs it for `caller`.
    Result helper(const QString& deb, const QString& signature, uid_t caller = kCaller, bool throughSudo = false) const
    {
        QProcess process;
        // The environment starts empty, so nothing from the test's own environment reaches the
        // helper.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/sbin:/usr/bin:/sbin:/bin"));
        // This value counts for a direct start. sudo sets SUDO_UID itself from the user who calls
        // it, which is root here, so the run through sudo uses files owned by 0.
        environment.insert(QStringLiteral("SUDO_UID"), QString::number(caller));
        process.setProcessEnvironment(environment);
        // Refusals and results are found in the output whether they are written to stdout or
        // stderr.
        process.setProcessChannelMode(QProcess::MergedChannels);
        // With -n sudo fails at once instead of waiting for a password.
        if (throughSudo)
            process.start(QStringLiteral("sudo"), { QStringLiteral("-n"), m_helper, deb, signature });
        else
            process.start(m_helper, { deb, signature });
        process.waitForFinished(180000);
        // Trimming removes the final newline, so a message of one line contains no newline at all;
        // the refusal test counts on that.
        return { process.exitCode(), QString::fromUtf8(process.readAll()).trimmed() };
    }

    QTemporaryDir m_root;
    QString m_helper;
    QString m_trust;
    QString m_key;
};

TEST_F(UpdateHelperTest, RefusesEveryPackageItMustNotInstall)
{
    ASSERT_TRUE(runTool(QStringLiteral("apt-get"),
        { QStringLiteral("-o"), kLockWait, QStringLiteral("--yes"), QStringLiteral("install"),
            makePackage(QStringLiteral("1.0")) }));
    const QString stranger = makeKey(QStringLiteral("stranger"));
    const QString newer = makePackage(QStringLiteral("1.1"));
    const QString newerSignature = sign(newer, m_key);

    // `says` is a fragment of the expected message. It shows that the package was refused for the
    // intended reason and not for some other one.
    struct Case
    {
        const char* what;
        QString deb;
        QString signature;
        const char* says;
    };
    // This package is never signed, so its ".sig" path does not exist. The case with an empty
    // signature uses it too.
    const QString unsigned_ = makePackage(QStringLiteral("1.2"));
    const QString strangerSigned = makePackage(QStringLiteral("1.3"));
    // Signed with the trusted key and higher in version, so the name is the one thing left to
    // refuse.
    const QString foreign = makePackage(QStringLiteral("2.0"), QStringLiteral("harlix-other-test"));
    const QString older = makePackage(QStringLiteral("0.9"));
    const QString same = makePackage(QStringLiteral("1.0"));
    const QString link = m_root.filePath(QStringLiteral("files/link.deb"));
    QFile::link(newer, link);
    const QString truncated = makePackage(QStringLiteral("1.4"));
    // The signature must be made before the cut: it fits the complete file and no longer fits once
    // the last 100 bytes are gone.
    const QString truncatedSignature = sign(truncated, m_key);
    QFile(truncated).resize(QFile(truncated).size() - 100);
    const QString oversized = m_root.filePath(QStringLiteral("files/oversized.deb"));
    QFile(oversized).open(QIODevice::WriteOnly);
    QFile(oversized).resize(qint64(257) * 1024 * 1024); // sparse
    const QString emptySignature = m_root.filePath(QStringLiteral("files/empty.sig"));
    ASSERT_TRUE(writeFile(emptySignature, QByteArray()));
    const QString rootOwned = makePackage(QStringLiteral("1.5"));
    const QString rootOwnedSignature = sign(rootOwned, m_key);

    // The sign() calls in this table run while it is built, so their signature files exist before
    // the loop below changes the owners.
    const Case cases[] = {
        { "no signature", unsigned_, unsigned_ + QStringLiteral(".sig"), "No such file" },
        { "an empty signature", unsigned_, emptySignature, "not a 64-byte Ed25519 signature" },
        { "signed by a key not trusted", strangerSigned, sign(strangerSigned, stranger),
            "not signed by a trusted key" },
        { "another package", foreign, sign(foreign, m_key), "is \"harlix-other-test\", not \"harlix-selfupdate-test-" },
        { "an older version", older, sign(older, m_key), "not newer than the installed 1.0" },
        { "the installed version", same, sign(same, m_key), "not newer than the installed 1.0" },
        { "a link to a signed package", link, newerSignature, "symbolic links are not accepted" },
        { "truncated after signing", truncated, truncatedSignature, "not signed by a trusted key" },
        { "oversized", oversized, newerSignature, "too large" },
        { "files the caller does not own", rootOwned, rootOwnedSignature, "not owned by the calling user" },
    };
    for (const QString& file : QDir(m_root.filePath(QStringLiteral("files"))).entryList(QDir::Files | QDir::System))
        giveTo(m_root.filePath(QStringLiteral("files/") + file), kCaller);
    // This has to follow the loop, which has just given these two files to kCaller as well.
    giveTo(rootOwned, 0);
    giveTo(rootOwnedSignature, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result result = helper(c.deb, c.signature);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.output.startsWith(QStringLiteral("harlix-update-helper: refused: ")))
            << result.output.toStdString();
        EXPECT_TRUE(result.output.contains(QLatin1String(c.says))) << result.output.toStdString();
        EXPECT_EQ(result.output.count(u'\n'), 0) << "one line";
        EXPECT_EQ(installedVersion(), QStringLiteral("1.0"));
    }

    // A key the user could have planted is no key: the trust folder must be root's alone.
    ::chmod(QString(m_trust + QStringLiteral("/keys")).toLocal8Bit().constData(), 0777);
    // This pair is signed with the trusted key, owned by the caller and newer than 1.0. The
    // folder's mode is what makes the helper refuse it.
    const Result planted = helper(newer, newerSignature);
    EXPECT_EQ(planted.status, 1);
    EXPECT_TRUE(planted.output.contains(QStringLiteral("no trusted update keys"))) << planted.output.toStdString();
    EXPECT_EQ(installedVersion(), QStringLiteral("1.0"));
}

TEST_F(UpdateHelperTest, InstallsANewerSignedPackageAndLeavesNoCopyBehind)
{
    ASSERT_TRUE(runTool(QStringLiteral("apt-get"),
        { QStringLiteral("-o"), kLockWait, QStringLiteral("--yes"), QStringLiteral("install"),
            makePackage(QStringLiteral("1.0")) }));
    // Comparing with a list taken beforehand keeps folders left by something else from failing the
    // test.
    const QStringList before
        = QDir(QStringLiteral("/var/tmp")).entryList({ QStringLiteral("harlix-update.*") }, QDir::Dirs);

    const QString newer = makePackage(QStringLiteral("1.1"));
    const QString signature = sign(newer, m_key);
    giveTo(newer, kCaller);
    giveTo(signature, kCaller);
    const Result result = helper(newer, signature);
    EXPECT_EQ(result.status, 0) << result.output.toStdString();
    // Other output may come before the helper's closing line, so just the end is compared.
    EXPECT_TRUE(result.output.endsWith(QStringLiteral("harlix-update-helper: installed %1 1.1").arg(kPackage)))
        << result.output.toStdString();
    EXPECT_EQ(installedVersion(), QStringLiteral("1.1"));
    QFile installed(QStringLiteral("/usr/share/%1/VERSION").arg(kPackage));
    ASSERT_TRUE(installed.open(QIODevice::ReadOnly));
    EXPECT_EQ(installed.readAll(), "1.1");
    EXPECT_EQ(QDir(QStringLiteral("/var/tmp")).entryList({ QStringLiteral("harlix-update.*") }, QDir::Dirs), before);

    // Through sudo, as the application runs it: root's own files, the next version.
    const QString next = makePackage(QStringLiteral("1.2"));
    const Result viaSudo = helper(next, sign(next, m_key), 0, true);
    EXPECT_EQ(viaSudo.status, 0) << viaSudo.output.toStdString();
    EXPECT_EQ(installedVersion(), QStringLiteral("1.2"));
}

} // namespace
