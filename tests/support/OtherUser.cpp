#include "support/OtherUser.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hx::test {

bool canActAsOtherUser()
{
    return ::geteuid() == 0;
}

bool runAsOtherUser(const std::function<bool()>& action)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const gid_t groups[] = { kOtherGid };
        const bool dropped = ::setgroups(1, groups) == 0 && ::setresgid(kOtherGid, kOtherGid, kOtherGid) == 0
            && ::setresuid(kOtherUid, kOtherUid, kOtherUid) == 0;
        ::_exit(dropped && action() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace hx::test
