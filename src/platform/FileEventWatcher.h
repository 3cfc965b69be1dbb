#pragma once

#include "platform/Log.h"

#include <QByteArray>
#include <QString>

#include <functional>

// One kernel notification channel behind FileEventSource: set up on any thread, then read on the owner's thread.
class FileEventWatcher
{
public:
    using PathSink = std::function<void(const QByteArray& path)>;

    FileEventWatcher() = default;
    FileEventWatcher(const FileEventWatcher&) = delete;
    FileEventWatcher& operator=(const FileEventWatcher&) = delete;
    virtual ~FileEventWatcher();

    // Creates the descriptor and registers what it watches; false with a reason when nothing could be watched.
    virtual bool open(QString* error) = 0;
    // Drains the readable descriptor and hands each written or moved-in file's path to the sink.
    virtual void readEvents(const PathSink& sink) = 0;

    int fd() const { return m_fd; }

    static void log(hx::LogLevel level, const QString& text);

protected:
    // Closes the descriptor and gives the reason; always false.
    bool fail(QString* error, const QString& reason);

    static QByteArray childPath(const QByteArray& folder, const char* name)
    {
        return folder.endsWith('/') ? QByteArray(folder + name) : QByteArray(folder + '/' + name);
    }
    static QString systemError();
    // Reads the non-blocking descriptor until it is empty, one buffer of whole events at a time.
    void drain(const std::function<void(const char* events, qsizetype length)>& handle);

    int m_fd = -1;
};
