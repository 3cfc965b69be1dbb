/*
 * Checks that the quarantine form of a file is an XOR with one fixed byte, in memory and on disk
 * alike, so that the same operation both scrambles and restores. The file tests work in temporary
 * folders and also cover what a refused call must leave alone: an existing target keeps its
 * content, and no output appears for a source that is not accepted.
 */
#include "foundation/Scrambler.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
QByteArray randomBytes(qint64 size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (qint64 i = 0; i < size; ++i)
        data[i] = char(generator.bounded(256));
    return data;
}

// A file that cannot be opened gives a marker text, because an empty result would pass for a
// correct copy in the size 0 case.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// ASSERT_TRUE returns from the function it stands in, so this helper has to be void; on failure
// the helper ends but the calling test goes on. The data is flushed when the QFile goes out of
// scope.
void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

// Every file in users' quarantine folders was written with this byte: it can never change.
TEST(ScramblerTest, FixedByteIsPinned)
{
    EXPECT_EQ(Scrambler::kScrambleByte, 0x5A);
    // The length is passed because the first byte is zero, where a plain C string would end.
    EXPECT_EQ(Scrambler::dataXOR(QByteArray("\x00\xff\x5a", 3)), QByteArray("\x5a\xa5\x00", 3));
    EXPECT_TRUE(Scrambler::dataXOR(QByteArray()).isEmpty());
}

TEST(ScramblerTest, FileFormMatchesMemoryFormAndRoundTrips)
{
    const qint64 chunk = Scrambler::kChunkSize;
    // The sizes lie on both sides of one chunk, where a loop over chunks could lose or repeat
    // bytes, and add the empty, one-byte and several-chunk files.
    for (const qint64 size : { qint64(0), qint64(1), chunk - 1, chunk, chunk + 1, 5 * chunk + 3 }) {
        SCOPED_TRACE(size);
        QTemporaryDir dir;
        const QByteArray original = randomBytes(size);
        const QString source = dir.filePath(QStringLiteral("infected.bin"));
        const QString scrambled = dir.filePath(QStringLiteral("quarantine/infected.bin"));
        const QString restored = dir.filePath(QStringLiteral("restored.bin"));
        writeFile(source, original);
        // The target's folder has to exist beforehand, since scrambleFile fails when it is
        // missing.
        QDir(dir.path()).mkdir(QStringLiteral("quarantine"));

        QString error;
        ASSERT_TRUE(Scrambler::scrambleFile(source, scrambled, &error)) << qPrintable(error);
        EXPECT_EQ(readFile(scrambled), Scrambler::dataXOR(original));
        EXPECT_EQ(Scrambler::dataXOR(Scrambler::dataXOR(original)), original);
        ASSERT_TRUE(Scrambler::scrambleFile(scrambled, restored, &error)) << qPrintable(error);
        EXPECT_EQ(readFile(restored), original);
        EXPECT_EQ(readFile(source), original);

        struct stat info
        {
        };
        ASSERT_EQ(::stat(QFile::encodeName(scrambled).constData(), &info), 0);
        // The scrambled file may be read and written by its owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
        // Nothing but the results is left behind.
        EXPECT_EQ(QDir(dir.filePath(QStringLiteral("quarantine"))).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
}

TEST(ScramblerTest, NeverReplacesAnExistingTarget)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("source")), "payload");
    writeFile(dir.filePath(QStringLiteral("target")), "keep me");
    QString error;
    EXPECT_FALSE(Scrambler::scrambleFile(
        dir.filePath(QStringLiteral("source")), dir.filePath(QStringLiteral("target")), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("target"))), QByteArray("keep me"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(ScramblerTest, RefusesLinksFoldersAndMissingSources)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("real")), "payload");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("link"))));
    // The link points to a readable file, so it is refused for being a link and not for its
    // target. "." stands for the temporary folder itself.
    for (const char* source : { "link", ".", "missing" }) {
        SCOPED_TRACE(source);
        QString error;
        EXPECT_FALSE(Scrambler::scrambleFile(
            dir.filePath(QString::fromUtf8(source)), dir.filePath(QStringLiteral("out")), &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("out"))));
    }
    QString error;
    EXPECT_FALSE(Scrambler::scrambleFile(
        dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("no-such-folder/out")), &error));
}

TEST(ScramblerTest, WorksOnFileNamesThatAreNotUtf8)
{
    QTemporaryDir dir;
    // The byte 0xE9 before a dot is not valid UTF-8, so a QString could not carry this name
    // unchanged. The paths therefore stay raw bytes, and fopen is used in place of QFile.
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray source = folder + "/caf\xe9.exe";
    const QByteArray target = folder + "/caf\xe9.exe.q";
    {
        FILE* file = std::fopen(source.constData(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("MZ", file);
        std::fclose(file);
    }
    QString error;
    ASSERT_TRUE(Scrambler::scrambleFile(source, target, &error)) << qPrintable(error);
    FILE* file = std::fopen(target.constData(), "rb");
    ASSERT_NE(file, nullptr);
    // Asking for three bytes lets the read show that the file holds exactly two.
    char bytes[3] = {};
    EXPECT_EQ(std::fread(bytes, 1, 3, file), 2u);
    std::fclose(file);
    EXPECT_EQ(QByteArray(bytes, 2), Scrambler::dataXOR("MZ"));
    // QTemporaryDir cannot name these files to remove them.
    ::unlink(source.constData());
    ::unlink(target.constData());
}
