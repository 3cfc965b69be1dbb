#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// One progress line of the definitions updater: five ":"-separated fields whose third, split at single spaces, has at
// least five items: item 1 "<done>/<count>", item 2 the file name, item 4 the file's own percentage.
struct AvUpdateProgress
{
    long totalPercent = 0;
    QString fileName;
    long filePercent = 0;

    // Nothing for a line of any other shape.
    static std::optional<AvUpdateProgress> parse(const QString& line);
};

// Joins the updater's output chunks into whole lines: a chunk may end in the middle of a line or hold several.
class AvUpdateLineBuffer
{
public:
    // The lines that this chunk completed, without their line ends.
    QStringList append(const QByteArray& chunk);
    // What is left after the last line end, once the output has ended.
    QStringList finish();

private:
    QByteArray m_pending;
};
