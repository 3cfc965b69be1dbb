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
        + category + u"] " + logLevelName(level) + u": " + text + u'\n')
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
