#include "platform/PathText.h"

namespace {

// The length of the well-formed UTF-8 sequence at `at` (no overlong forms, no surrogates, at most U+10FFFF), or 0.
qsizetype sequenceLength(const QByteArray& bytes, qsizetype at)
{
    const auto byte = [&bytes](qsizetype i) { return uchar(bytes.at(i)); };
    const uchar lead = byte(at);
    if (lead < 0x80)
        return 1;
    qsizetype length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > bytes.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    }
    return length;
}

// Walks the bytes in runs of valid UTF-8 and single bytes that are not.
template <typename Valid, typename Invalid> void walk(const QByteArray& bytes, Valid valid, Invalid invalid)
{
    qsizetype runStart = 0;
    qsizetype at = 0;
    while (at < bytes.size()) {
        const qsizetype length = sequenceLength(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        if (at > runStart)
            valid(bytes.mid(runStart, at - runStart));
        invalid(uchar(bytes.at(at)));
        runStart = ++at;
    }
    if (at > runStart)
        valid(bytes.mid(runStart, at - runStart));
}

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

bool isEscapeAt(const QString& text, qsizetype at)
{
    return at + 3 < text.size() && text.at(at) == u'\\' && text.at(at + 1) == u'x' && isHexDigit(text.at(at + 2))
        && isHexDigit(text.at(at + 3));
}

// A character that would break the line a name is shown on or hide what it reads (a line feed, a tab, any other
// control character, a line or paragraph separator, a format character such as a right-to-left override that shows
// "a\u202Emoc.exe" as "aexe.com", or a zero-width space): it is shown by its bytes instead.
bool breaksText(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

QString hexByte(uchar byte)
{
    return QStringLiteral("\\x") + QString::number(byte, 16).rightJustified(2, u'0').toUpper();
}

QString hexBytes(const QByteArray& bytes)
{
    QString out;
    for (const char byte : bytes)
        out += hexByte(uchar(byte));
    return out;
}

} // namespace

namespace PathText {

bool isValidUtf8(const QByteArray& bytes)
{
    // Qt's check refuses the same sequences as sequenceLength(), and faster.
    return QByteArrayView(bytes).isValidUtf8();
}

QString readable(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes);
}

QString escaped(const QByteArray& bytes)
{
    QString out;
    walk(
        bytes,
        [&out](const QByteArray& run) {
            const QString text = QString::fromUtf8(run);
            for (qsizetype i = 0; i < text.size(); ++i) {
                // A character beyond the first plane (a tag character is a format character) takes two units.
                const bool pair
                    = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
                const qsizetype units = pair ? 2 : 1;
                const QStringView character = QStringView(text).mid(i, units);
                const char32_t code = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
                if (isEscapeAt(text, i))
                    out += hexByte('\\');
                else if (breaksText(code))
                    out += hexBytes(character.toUtf8());
                else
                    out += character;
                i += units - 1;
            }
        },
        [&out](uchar byte) { out += hexByte(byte); });
    return out;
}

std::optional<QByteArray> fromEscaped(const QString& text)
{
    QByteArray out;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isEscapeAt(text, i))
            continue;
        out += QStringView(text).mid(runStart, i - runStart).toUtf8();
        out += char(QStringView(text).mid(i + 2, 2).toUInt(nullptr, 16));
        i += 3;
        runStart = i + 1;
    }
    out += QStringView(text).mid(runStart).toUtf8();
    if (out.contains('\0'))
        return std::nullopt;
    return out;
}

QString exact(const QByteArray& bytes)
{
    // Nearly every path is valid UTF-8, and the check is faster than the walk.
    if (isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    QString out;
    walk(
        bytes, [&out](const QByteArray& run) { out += QString::fromUtf8(run); },
        [&out](uchar byte) { out += QChar(char16_t(0xDC00 + byte)); });
    return out;
}

} // namespace PathText
