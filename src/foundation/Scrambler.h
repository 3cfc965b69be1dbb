#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <ctime>
#include <optional>
#include <sys/types.h>

// The quarantine scrambler: every byte XORed with one fixed byte, so a quarantined file cannot run or be matched by
// other scanners, and the same transformation restores it. The byte is part of the stored format of every file in
// the quarantine folder and must never change.
namespace Scrambler {

inline constexpr unsigned char kScrambleByte = 0x5A;
// Files are transformed in pieces of this size, never read whole.
inline constexpr qint64 kChunkSize = 1 << 20;

// The one transformation, in place.
void scramble(char* data, std::size_t length);
// A scrambled copy of the bytes; applying it twice gives the input back.
QByteArray dataXOR(const QByteArray& data);

// What a restored file gets back of the file that was quarantined; without them it stays owner-only with the time of
// its writing.
struct Attributes
{
    // Permission bits; set-user, set-group and sticky bits are never given back (the file now belongs to this user).
    std::optional<mode_t> mode;
    std::optional<struct timespec> modified;
};

// Writes the scrambled (or, for a scrambled source, the restored) content of an open source file as a new file named
// targetName in the open folder targetFolder: streamed in chunks into an owner-only file that has no name yet (or, on
// file systems without unnamed files, a hidden temporary name), flushed to disk, then given the target name without
// ever replacing an existing entry, and the folder is flushed too. On failure nothing is left in the folder and the
// error text says why. The source descriptor is read from its current offset to its end. The attributes are set before
// the file gets its name, so the name never shows the file without them.
bool scrambleInto(int sourceFd, int targetFolder, const QByteArray& targetName, QString* error = nullptr,
    const Attributes& attributes = {});

// Whether the scrambled file open as scrambledFd holds exactly the bytes of the file open as plainFd (both read from
// their current offsets to their ends).
bool isScrambledCopyOf(int scrambledFd, int plainFd);

// The same between paths: the source is not followed when it is a symbolic link and must be a regular file.
// Writes the scrambled (or, for a scrambled source, the restored) content of the source file to the target path:
// streamed in chunks into an owner-only temporary file in the target's folder, flushed to disk and then moved to
// the target without ever replacing an existing file. The source is left as it is; it is not followed when it is a
// symbolic link. Paths are the file system's own bytes, so any file name works. On failure nothing is left at the
// target and the error text says why.
bool scrambleFile(const QByteArray& sourcePath, const QByteArray& targetPath, QString* error = nullptr);
bool scrambleFile(const QString& sourcePath, const QString& targetPath, QString* error = nullptr);

} // namespace Scrambler
