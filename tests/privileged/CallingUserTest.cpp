// The user a root helper acts for: the one sudo names, and only when we really run as root.

#include "privileged/CallingUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include <unistd.h>

namespace {

TEST(CallingUserTest, TakesSudosUserOnlyWhenItIsAPlainNumber)
{
    const uid_t self = ::getuid();
    // Only a root process believes SUDO_UID: anyone else could set it.
    const uid_t named = self == 0 ? 1000 : self;
    struct Case
    {
        const char* name;
        std::optional<const char*> sudoUid;
        uid_t expected;
    } cases[] = {
        { "no sudo", std::nullopt, self },
        { "sudo's user", "1000", named },
        { "empty", "", self },
        { "trailing text", "1000x", self },
        { "out of range", "99999999999999999999999", self },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sudoUid)
            ::setenv("SUDO_UID", *c.sudoUid, 1);
        else
            ::unsetenv("SUDO_UID");
        EXPECT_EQ(privileged::callingUser(), c.expected);
    }
    ::unsetenv("SUDO_UID");
}

} // namespace
