// scripts/make-definitions.sh: the index it writes and the signature it makes.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// True only for a program that started, ended within 30 seconds, did not crash and returned 0. The
// negative checks therefore accept any kind of failure, not one particular exit code.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Opening with WriteOnly empties an existing file, so this also serves to replace one. The file is
// flushed and closed when it goes out of scope, before the script runs.
bool write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A file that cannot be opened reads as empty, so a missing signature shows up as a wrong size.
QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// HX_SOURCE_DIR has to be a string literal supplied by the build, since it is joined to the path
// at compile time.
const QString Script = QStringLiteral(HX_SOURCE_DIR "/scripts/make-definitions.sh");

} // namespace

// Runs the real script with bash and openssl on a small source folder, then checks the output
// folder, the index and the signature. The later steps reuse that output, so their order matters.
TEST(MakeDefinitionsTest, IndexesTheDatabaseFilesAndSignsTheIndex)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source")), out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(source);
    QDir().mkpath(out);
    // Created before a_first.ndb although it sorts after it.
    ASSERT_TRUE(write(source + QStringLiteral("/b-second.hdb"), "0123456789abcdef0123456789abcdef:5:Virus.B\n"));
    ASSERT_TRUE(write(source + QStringLiteral("/a_first.ndb"), "Worm.WORM/A:0:*:41424344\n"));
    ASSERT_TRUE(write(source + QStringLiteral("/README.md"), "not a database"));
    // The suffix is a database's, but the leading dash makes the name unacceptable, so the file
    // must be left out.
    ASSERT_TRUE(write(source + QStringLiteral("/-bad.ndb"), "not a valid name"));
    // Already in the output folder before the run; the script has to remove it.
    ASSERT_TRUE(write(out + QStringLiteral("/stale.ldb"), "from an earlier build"));
    const QString key = dir.filePath(QStringLiteral("key.pem")), pub = dir.filePath(QStringLiteral("pub.pem"));
    ASSERT_TRUE(run(QStringLiteral("openssl"),
        { QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"), QStringLiteral("-out"),
            key }));
    ASSERT_TRUE(run(QStringLiteral("openssl"),
        { QStringLiteral("pkey"), QStringLiteral("-in"), key, QStringLiteral("-pubout"), QStringLiteral("-out"),
            pub }));

    ASSERT_TRUE(run(QStringLiteral("bash"),
        { Script, QStringLiteral("--version"), QStringLiteral("1234567"), QStringLiteral("--key"), key, source, out }));

    // One exact comparison shows that both databases were copied, the README and the badly named
    // file were skipped, and the stale file is gone.
    EXPECT_EQ(QDir(out).entryList(QDir::Files, QDir::Name),
        (QStringList { QStringLiteral("a_first.ndb"), QStringLiteral("b-second.hdb"), QStringLiteral("idx"),
            QStringLiteral("idx.sig") }));
    const QByteArray idx = read(out + QStringLiteral("/idx"));
    const QJsonObject index = QJsonDocument::fromJson(idx).object();
    EXPECT_EQ(index.value(QStringLiteral("format")).toString(), QStringLiteral("harlix-definitions-index"));
    EXPECT_EQ(index.value(QStringLiteral("version")).toInteger(), 1234567);
    const QJsonArray files = index.value(QStringLiteral("files")).toArray();
    ASSERT_EQ(files.size(), 2);
    // Size and hash are recomputed from the published copy, which must also equal its source, so
    // the index describes the files that lie beside it.
    for (const QJsonValue& entry : files) {
        const QString name = entry.toObject().value(QStringLiteral("name")).toString();
        SCOPED_TRACE(name.toStdString());
        const QByteArray content = read(out + u'/' + name);
        EXPECT_EQ(content, read(source + u'/' + name));
        EXPECT_EQ(entry.toObject().value(QStringLiteral("size")).toInteger(), content.size());
        EXPECT_EQ(entry.toObject().value(QStringLiteral("sha256")).toString().toLatin1(),
            QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex());
    }
    // A raw Ed25519 signature is 64 bytes long; a text encoding of it would be longer.
    EXPECT_EQ(read(out + QStringLiteral("/idx.sig")).size(), 64);
    // Reads the index and signature from disk at each call, so the same check can be repeated
    // after the index is changed.
    const auto verifies = [&] {
        return run(QStringLiteral("openssl"),
            { QStringLiteral("pkeyutl"), QStringLiteral("-verify"), QStringLiteral("-rawin"), QStringLiteral("-pubin"),
                QStringLiteral("-inkey"), pub, QStringLiteral("-in"), out + QStringLiteral("/idx"),
                QStringLiteral("-sigfile"), out + QStringLiteral("/idx.sig") });
    };
    EXPECT_TRUE(verifies());
    // A trailing space leaves the JSON meaning the same but changes the bytes, which shows that
    // the signature covers the file exactly as written.
    ASSERT_TRUE(write(out + QStringLiteral("/idx"), idx + ' '));
    EXPECT_FALSE(verifies());

    // Unsigned, in place: the index is rewritten and no signature is left beside it.
    ASSERT_TRUE(run(QStringLiteral("bash"), { Script, QStringLiteral("--version"), QStringLiteral("2"), out, out }));
    // The signature from the first run would no longer match the rewritten index, so it has to be
    // gone and not merely outdated.
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/idx.sig")));
    // Version 2 replaces 1234567, which proves that the index was written anew with the same
    // folder as source and output.
    EXPECT_EQ(QJsonDocument::fromJson(read(out + QStringLiteral("/idx")))
                  .object()
                  .value(QStringLiteral("version"))
                  .toInteger(),
        2);

    // A negative version must make the script fail, even with valid folders.
    EXPECT_FALSE(
        run(QStringLiteral("bash"), { Script, QStringLiteral("--version"), QStringLiteral("-1"), source, out }));
    // A source folder that does not exist must be an error, not an empty set of definitions.
    EXPECT_FALSE(run(QStringLiteral("bash"), { Script, dir.filePath(QStringLiteral("missing")), out }));
}
