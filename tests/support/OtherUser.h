#pragma once

#include <functional>
#include <sys/types.h>

namespace hx::test {

// The unprivileged account that attack tests act as: another user of the same machine.
inline constexpr uid_t kOtherUid = 65534;
inline constexpr gid_t kOtherGid = 65534;

// Whether this process can act as another user (it runs as root).
bool canActAsOtherUser();
// Runs the action in a child process that has dropped to the other user's identity; true when the action returned
// true there.
bool runAsOtherUser(const std::function<bool()>& action);

} // namespace hx::test
