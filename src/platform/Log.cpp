#include "platform/Log.h"

#include <QDateTime>
#include <QMutex>

#include <cstdio>

namespace hx {
namespace {

QMutex& logMutex()
{
    static QMutex mutex;
    return mutex;
}

LogTap& logTap()
{
    static LogTap tap;
    return tap;
}

// A character that would end the line or hide what follows: every control character but the tab, the line and
// paragraph separators, and the format characters (a right-to-left override makes "a\u202Emoc.exe" read as
// "aexe.com"; a zero-width space hides in a name).
bool breaksLine(char32_t c)
{
    const QChar::Category category = QChar::category(c);
    return (category == QChar::Other_Control && c != u'\t') || category == QChar::Other_Format
        || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

// Calls `each` with every character of the text and the units it takes (two for one beyond the first plane).
template <typename Each> void forEachCharacter(const QString& text, Each each)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        each(c, QStringView(text).mid(i, pair ? 2 : 1));
        i += pair ? 1 : 0;
    }
}

// The text on one line: a line feed or another such character in it (a file name can hold one) is written as an
// escape, so that no text can make what follows it look like a line of its own.
QString oneLine(const QString& text)
{
    bool clean = true;
    forEachCharacter(text, [&clean](char32_t c, QStringView) { clean = clean && !breaksLine(c); });
    if (clean)
        return text;
    QString out;
    out.reserve(text.size() + 8);
    forEachCharacter(text, [&out](char32_t c, QStringView character) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (breaksLine(c))
            out += (c > 0xFFFF ? QStringLiteral("\\U") : QStringLiteral("\\u"))
                + QString::number(uint(c), 16).rightJustified(c > 0xFFFF ? 8 : 4, u'0').toUpper();
        else
            out += character;
    });
    return out;
}

} // namespace

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return QStringLiteral("debug");
    case LogLevel::Info:
        return QStringLiteral("info");
    case LogLevel::Default:
        return QStringLiteral("default");
    case LogLevel::Error:
        return QStringLiteral("error");
    case LogLevel::Fault:
        return QStringLiteral("fault");
    }
    return QString();
}

void log(const QString& subsystem, const QString& category, LogLevel level, const QString& text)
{
    const LogRecord record { subsystem, category, level, text };
    const QByteArray line = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + subsystem + u" ["
        + category + u"] " + logLevelName(level) + u": " + oneLine(text) + u'\n')
                                .toUtf8();
    QMutexLocker locker(&logMutex());
    if (logTap())
        logTap()(record);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void console(const QString& text)
{
    log(QStringLiteral("com.morvalis.antivirus"), QStringLiteral("Console"), LogLevel::Default, text);
}

void setLogTap(LogTap tap)
{
    QMutexLocker locker(&logMutex());
    logTap() = std::move(tap);
}

} // namespace hx
