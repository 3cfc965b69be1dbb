#pragma once

#include <cstddef>
#include <string>

namespace scanapi {

enum class RegularFileRead
{
    Read,
    NotOpened, // missing, a link, or no permission
    Refused // not a regular file, larger than the limit, or a read error
};

// Reads a file of the engine folder whole: opened without following a link at its name and without blocking, and
// only when it is a regular file of at most maxSize bytes. A pipe in its place never waits for a writer and a device
// such as /dev/zero never fills memory.
RegularFileRead readRegularFile(const std::string& path, size_t maxSize, std::string& text);

} // namespace scanapi
