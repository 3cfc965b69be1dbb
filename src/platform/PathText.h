#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A path's exact bytes (Linux file names need not be valid UTF-8) and the texts made from them.
//
// The escaped text is what people read and type: valid UTF-8 stays as it is, and each byte that is not part of valid
// UTF-8 is written "\x" with two hexadecimal digits ("caf\xE9"), and so are the bytes of a control character or a
// line or paragraph separator ("a\x0Ab"), so that no name breaks the line it is shown or logged on. A backslash that
// would itself read as such an escape is written "\x5C", so that every escaped text reads back as exactly the bytes
// it was made from.
namespace PathText {

bool isValidUtf8(const QByteArray& bytes);
// Replacement characters where the bytes are not UTF-8; for records and log lines that keep a readable path.
QString readable(const QByteArray& bytes);
QString escaped(const QByteArray& bytes);
// The bytes of an escaped or typed text: every "\xHH" gives the byte HH, everything else its UTF-8. Empty when the
// text holds a NUL, which no path can.
std::optional<QByteArray> fromEscaped(const QString& text);
// A text that tells apart every byte sequence, for matching paths as text: valid UTF-8 decoded, each other byte b as
// the unpaired surrogate U+DC00 + b (which valid UTF-8 never gives). Equal to readable() for valid UTF-8.
QString exact(const QByteArray& bytes);

} // namespace PathText
