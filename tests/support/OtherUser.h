#pragma once

#include <functional>
#include <sys/types.h>

class QProcess;
class QString;

namespace hx::test {

// The unprivileged account that attack tests act as: another user of the same machine.
inline constexpr uid_t kOtherUid = 65534;
inline constexpr gid_t kOtherGid = 65534;

// Whether this process can act as another user (it runs as root).
bool canActAsOtherUser();
// Runs the action in a child process that has dropped to the other user's identity; true when the action returned
// true there.
bool runAsOtherUser(const std::function<bool()>& action);
// The process, when started, runs as the other user (set before start(); needs canActAsOtherUser()).
void startsAsOtherUser(QProcess& process);
// Gives the file or folder, and everything below a folder, to the other user; links are not followed.
bool giveToOtherUser(const QString& path);

} // namespace hx::test
