#pragma once

#include <QFile>
#include <QString>

// The updater's own log file; each line carries the time. Without a file name nothing is written.
class UpdateLog
{
public:
    explicit UpdateLog(const QString& path);
    void write(const QString& line);

private:
    QFile m_file;
};
