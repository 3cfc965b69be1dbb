/*
 * Expands printf-style patterns in one scan from left to right. format() reads each placeholder
 * into a Spec, picks its argument and passes both to formatOne(), which chooses a formatter by the
 * conversion letter. The integer formatters work in a fixed order: digits, minimum digits, sign or
 * prefix, then padding to the width. describe() supplies the text for "%@" and can also be used
 * alone.
 */
#include "foundation/HXFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace hx {
namespace {

// One parsed placeholder. A width or precision of -1 means none was written, which differs from 0:
// a precision of 0 empties a zero integer and cuts a text to nothing.
struct Spec
{
    bool leftAlign = false;
    bool zeroPad = false;
    bool plusSign = false;
    bool space = false;
    bool alternate = false;
    int width = -1;
    int precision = -1;
    int longs = 0; // number of 'l' (or 'q') modifiers
    bool shortLength = false;
    QChar conversion;
};

bool isLengthModifier(QChar c)
{
    return c == u'l' || c == u'h' || c == u'q' || c == u'z' || c == u't' || c == u'j' || c == u'L';
}

// Moves i past the digits it reads and returns 0 when there are none. Reading stops once the value
// reaches 100000, so the result stays below 1000000 and cannot overflow an int; further digits are
// left for the caller's next step.
int readNumber(const QString& text, qsizetype& i)
{
    int value = 0;
    while (i < text.size() && text.at(i).isDigit() && value < 100000)
        value = value * 10 + text.at(i++).digitValue();
    return value;
}

QString pad(QString body, const Spec& spec, bool numeric)
{
    if (spec.width <= body.size())
        return body;
    const qsizetype fill = spec.width - body.size();
    if (spec.leftAlign)
        return body + QString(fill, u' ');
    // Zeros go between the sign and the digits: "-42" at width 6 has a fill of 3 and becomes
    // "-00042". A given precision turns zero filling off, and left alignment has already returned
    // above.
    if (numeric && spec.zeroPad && spec.precision < 0) {
        const qsizetype signLength = (body.startsWith(u'-') || body.startsWith(u'+') || body.startsWith(u' ')) ? 1 : 0;
        return body.left(signLength) + QString(fill, u'0') + body.mid(signLength);
    }
    return QString(fill, u' ') + body;
}

QString withSign(const QString& digits, bool negative, const Spec& spec)
{
    if (negative)
        return u'-' + digits;
    if (spec.plusSign)
        return u'+' + digits;
    if (spec.space)
        return u' ' + digits;
    return digits;
}

// Applies an integer's precision before the sign is added, so the sign does not count as a digit:
// 7 with precision 3 gives "007". As in C, zero with precision 0 gives no digits.
QString minimumDigits(QString digits, const Spec& spec)
{
    if (spec.precision == 0 && digits == u"0")
        return QString();
    if (spec.precision > digits.size())
        digits.prepend(QString(spec.precision - digits.size(), u'0'));
    return digits;
}

QString formatSigned(const QVariant& value, const Spec& spec)
{
    qint64 number = value.toLongLong();
    // Without a length modifier the number is cut to 32 bits, so a double holding 4294967297 shows
    // as 1. Variants typed LongLong or ULongLong keep all 64 bits even for a plain "%d".
    if (spec.longs == 0 && !spec.shortLength && value.typeId() != QMetaType::LongLong
        && value.typeId() != QMetaType::ULongLong)
        number = qint64(qint32(number));
    const bool negative = number < 0;
    // Subtracting in unsigned arithmetic also works for the smallest qint64, whose positive
    // counterpart does not fit in a qint64.
    const quint64 magnitude = negative ? quint64(0) - quint64(number) : quint64(number);
    return pad(withSign(minimumDigits(QString::number(magnitude), spec), negative, spec), spec, true);
}

QString formatUnsigned(const QVariant& value, const Spec& spec, int base)
{
    // As in C, a negative value shows as its two's complement of the placeholder's width.
    quint64 number = quint64(value.toLongLong());
    if (value.typeId() == QMetaType::ULongLong)
        number = value.toULongLong();
    // An int of -1 gives "ffffffff" for "%x" and sixteen f digits for "%lx".
    if (spec.longs == 0)
        number = quint32(number);
    QString digits = minimumDigits(QString::number(number, base), spec);
    if (spec.conversion == u'X')
        digits = digits.toUpper();
    if (spec.alternate && number != 0 && base == 16)
        digits.prepend(spec.conversion == u'X' ? u"0X" : u"0x");
    return pad(digits, spec, true);
}

QString formatDouble(const QVariant& value, const Spec& spec)
{
    const double number = value.toDouble();
    const char conversion = char(spec.conversion.toLatin1());
    const int precision = spec.precision < 0 ? 6 : spec.precision;
    // The sign is taken off here and put back by withSign(), so zero filling can go after it.
    // Negative zero shows without a minus sign.
    QString body = QString::number(std::abs(number), conversion == 'F' ? 'f' : conversion, precision);
    return pad(withSign(body, std::signbit(number) && number != 0.0, spec), spec, true);
}

QString formatText(const QString& text, const Spec& spec)
{
    // The precision cuts the text first, then the width pads what is left: "abcdef" with "%5.3s"
    // gives two spaces and "abc". The zero flag has no effect on text.
    return pad(spec.precision >= 0 ? text.left(spec.precision) : text, spec, false);
}

QString formatOne(const Spec& spec, const QVariant& value)
{
    switch (spec.conversion.unicode()) {
    case u'@':
        return formatText(describe(value), spec);
    case u's':
        return formatText(value.isNull() ? QStringLiteral("(null)") : value.toString(), spec);
    case u'c':
        // A string gives its first UTF-16 unit; another value is read as a character code, so 65
        // gives "A".
        return formatText(
            value.typeId() == QMetaType::QString ? value.toString().left(1) : QString(QChar(char16_t(value.toUInt()))),
            spec);
    case u'd':
    case u'i':
        return formatSigned(value, spec);
    case u'u':
        return formatUnsigned(value, spec, 10);
    case u'x':
    case u'X':
        return formatUnsigned(value, spec, 16);
    case u'f':
    case u'F':
    case u'e':
    case u'E':
    case u'g':
    case u'G':
        return formatDouble(value, spec);
    }
    return QString();
}

// Keep these letters in step with the switch in formatOne(): a letter accepted here without a case
// there would silently give an empty text.
bool isConversion(QChar c)
{
    return QStringView(u"@sducixXfFeEgG").contains(c);
}

} // namespace

QString describe(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("(null)");
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash:
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QJsonValue json = QJsonValue::fromVariant(value);
        return QString::fromUtf8(json.isArray() ? QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)
                                                : QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        // 17 significant digits are enough to read the same double back, at the price of 0.1
        // showing as 0.10000000000000001.
        return QString::number(value.toDouble(), 'g', 17);
    default:
        return value.toString();
    }
}

QString format(const QString& pattern, const QVariantList& arguments)
{
    QString out;
    out.reserve(pattern.size() + 16 * arguments.size());
    qsizetype nextArgument = 0;
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern.at(i);
        if (c != u'%') {
            out += c;
            ++i;
            continue;
        }
        const qsizetype start = i++;
        if (i < pattern.size() && pattern.at(i) == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        Spec spec;
        qsizetype position = -1;
        const qsizetype digitsStart = i;
        const int leading = readNumber(pattern, i);
        // Only digits followed by "$" are a position, counted from 1, so "%2$@" takes index 1.
        // Otherwise the scan goes back, because the same digits may be a zero flag and a width, as
        // in "%05d".
        if (i > digitsStart && i < pattern.size() && pattern.at(i) == u'$' && leading > 0) {
            position = leading - 1;
            ++i;
        } else {
            i = digitsStart;
        }
        for (; i < pattern.size(); ++i) {
            const QChar flag = pattern.at(i);
            if (flag == u'-')
                spec.leftAlign = true;
            else if (flag == u'0')
                spec.zeroPad = true;
            else if (flag == u'+')
                spec.plusSign = true;
            else if (flag == u' ')
                spec.space = true;
            else if (flag == u'#')
                spec.alternate = true;
            else
                break;
        }
        if (i < pattern.size() && pattern.at(i).isDigit())
            spec.width = readNumber(pattern, i);
        if (i < pattern.size() && pattern.at(i) == u'.') {
            ++i;
            spec.precision = readNumber(pattern, i);
        }
        while (i < pattern.size() && isLengthModifier(pattern.at(i))) {
            const QChar modifier = pattern.at(i++);
            // Every modifier other than "h" counts as a long, so "%zu" and "%qd" keep 64 bits just
            // as "%ld" does.
            if (modifier == u'h')
                spec.shortLength = true;
            else
                ++spec.longs;
        }
        if (i >= pattern.size() || !isConversion(pattern.at(i))) {
            // Not a placeholder we know: keep the text as written.
            out += pattern.mid(start, i - start);
            // The character that stopped the parse is not consumed: the loop copies it as plain
            // text, or starts a new placeholder if it is "%".
            continue;
        }
        spec.conversion = pattern.at(i++);
        // A positional placeholder does not advance the running index, so "%2$@ %@" takes the
        // second argument and then the first. When the index is past the end nothing is added, not
        // even the padding.
        const qsizetype index = position >= 0 ? position : nextArgument++;
        if (index < arguments.size())
            out += formatOne(spec, arguments.at(index));
    }
    return out;
}

} // namespace hx
