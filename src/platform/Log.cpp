#include "platform/Log.h"

#include <QDateTime>
#include <QMutex>

#include <algorithm>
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

// A character that would end the line or hide what follows: every control character but the tab, and the line and
// paragraph separators.
bool breaksLine(QChar c)
{
    return (c.category() == QChar::Other_Control && c != u'\t') || c == QChar::LineSeparator
        || c == QChar::ParagraphSeparator;
}

// The text on one line: a line feed or another such character in it (a file name can hold one) is written as an
// escape, so that no text can make what follows it look like a line of its own.
QString oneLine(const QString& text)
{
    if (std::none_of(text.cbegin(), text.cend(), breaksLine))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (breaksLine(c))
            out += QStringLiteral("\\u") + QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper();
        else
            out += c;
    }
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
