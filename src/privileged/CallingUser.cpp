#include "privileged/CallingUser.h"

#include <cerrno>
#include <cstdlib>

#include <unistd.h>

namespace privileged {

uid_t callingUser()
{
    // sudo sets SUDO_UID itself and resets the environment, so the caller cannot choose it.
    if (::getuid() == 0) {
        if (const char* sudoUid = std::getenv("SUDO_UID")) {
            char* end = nullptr;
            errno = 0;
            const unsigned long uid = std::strtoul(sudoUid, &end, 10);
            if (errno == 0 && end != sudoUid && *end == '\0')
                return uid_t(uid);
        }
    }
    return ::getuid();
}

} // namespace privileged
