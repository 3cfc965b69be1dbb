#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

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

// Writes the scrambled (or, for a scrambled source, the restored) content of the source file to the target path:
// streamed in chunks into an owner-only temporary file in the target's folder, flushed to disk and then moved to
// the target without ever replacing an existing file. The source is left as it is; it is not followed when it is a
// symbolic link. Paths are the file system's own bytes, so any file name works. On failure nothing is left at the
// target and the error text says why.
bool scrambleFile(const QByteArray& sourcePath, const QByteArray& targetPath, QString* error = nullptr);
bool scrambleFile(const QString& sourcePath, const QString& targetPath, QString* error = nullptr);

} // namespace Scrambler
