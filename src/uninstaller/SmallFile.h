#pragma once

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

// Reading the application's small files without following a link and without reading more than a bound.
class SmallFile
{
public:
    // Largest file read; the files the uninstaller reads are a few hundred bytes.
    static constexpr qint64 kMaxSize = 64 * 1024;

    enum class Status
    {
        Read,
        Missing, // the file or its folder does not exist
        NotRegular, // a link, a folder, a device, or larger than kMaxSize
        Failed
    };

    // Opens the folder of path (following links there: it belongs to the user) and reads the file in it.
    explicit SmallFile(const QString& path);
    ~SmallFile();
    SmallFile(const SmallFile&) = delete;
    SmallFile& operator=(const SmallFile&) = delete;

    Status status() const { return m_status; }
    const QByteArray& content() const { return m_content; }
    QString errorString() const { return m_error; }

    // Removes the file when it is still the one that was read (same device and inode); false with errorString().
    bool removeIfUnchanged();

private:
    void fail(Status status, int error);

    int m_folder = -1;
    QByteArray m_name;
    struct stat m_info = {};
    Status m_status = Status::Failed;
    QByteArray m_content;
    QString m_error;
};
