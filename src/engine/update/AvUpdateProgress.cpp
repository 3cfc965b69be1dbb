/*
 * Turns the updater's raw output bytes into progress values in two steps: the line buffer collects
 * chunks until a line feed arrives, and parse then reads one complete line. The buffer keeps its
 * unfinished tail between calls, so finish belongs after the last append.
 */
#include "engine/update/AvUpdateProgress.h"

#include "foundation/TextHelpers.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// The leading decimal number of a text, as a lenient number reader takes it ("12abc" gives 12); 0 when none.
double leadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
}

// Scales done/count to a percentage and drops the fraction: "5/8" gives 100 / 8 * 5 = 62.5, so 62.
long totalPercentOf(const QString& item)
{
    const qsizetype slash = item.indexOf(u'/');
    if (slash < 0)
        return 0;
    const double done = leadingNumber(item.left(slash));
    const double count = leadingNumber(item.mid(slash + 1));
    const double total = 100.0 / count * done;
    // A count of 0 gives no finite total; it counts as none.
    if (!std::isfinite(total) || std::abs(total) > double(std::numeric_limits<long>::max()))
        return 0;
    return long(total);
}

long digitsValue(const QString& item)
{
    // An empty or overflowing digit text makes toLong fail, which counts as 0.
    bool ok = false;
    const long value = TextHelpers::extractDigitsToString(item).toLong(&ok);
    return ok ? value : 0;
}

} // namespace

std::optional<AvUpdateProgress> AvUpdateProgress::parse(const QString& line)
{
    const QStringList fields = line.split(u':');
    if (fields.size() != 5)
        return std::nullopt;
    const QStringList items = fields[2].split(u' ');
    if (items.size() < 5)
        return std::nullopt;
    return AvUpdateProgress { totalPercentOf(items[1]), items[2], digitsValue(items[4]) };
}

QStringList AvUpdateLineBuffer::append(const QByteArray& chunk)
{
    m_pending += chunk;
    QStringList lines;
    qsizetype end;
    // A chunk "ab\ncd" yields "ab" and leaves "cd" pending; a following "e\r\n" then yields "cde".
    while ((end = m_pending.indexOf('\n')) >= 0) {
        QByteArray line = m_pending.left(end);
        if (line.endsWith('\r'))
            line.chop(1);
        // Decoding waits for the whole line, so a UTF-8 character split between two chunks stays
        // intact.
        lines.append(QString::fromUtf8(line));
        m_pending.remove(0, end + 1);
    }
    return lines;
}

QStringList AvUpdateLineBuffer::finish()
{
    QStringList rest;
    if (!m_pending.isEmpty())
        rest.append(QString::fromUtf8(m_pending));
    m_pending.clear();
    return rest;
}
