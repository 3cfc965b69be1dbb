/*
 * Fills a string with the whole of one file. Type, size and content all come from the same
 * descriptor, so replacing the name meanwhile cannot mix two files.
 */
#include "RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scanapi {

RegularFileRead readRegularFile(const std::string& path, size_t maxSize, std::string& text)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return RegularFileRead::NotOpened;
    struct stat info = {};
    bool readable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && size_t(info.st_size) <= maxSize;
    if (readable) {
        text.resize(size_t(info.st_size));
        size_t done = 0;
        while (readable && done < text.size()) {
            const ssize_t got = ::read(fd, text.data() + done, text.size() - done);
            // A read of 0 means the file shrank after fstat and counts as failure; EINTR just
            // repeats the loop.
            readable = got > 0 || (got < 0 && errno == EINTR);
            done += got > 0 ? size_t(got) : 0;
        }
    }
    ::close(fd);
    if (!readable)
        text.clear();
    return readable ? RegularFileRead::Read : RegularFileRead::Refused;
}

} // namespace scanapi
