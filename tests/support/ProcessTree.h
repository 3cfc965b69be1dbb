#pragma once

#include <QByteArray>

#include <sys/types.h>

#include <vector>

namespace hx::test {

// The processes that a process started and that still run (of every one of its threads).
std::vector<pid_t> childrenOf(pid_t process);
// Whether the process has the file open.
bool hasOpen(pid_t process, const QByteArray& path);

} // namespace hx::test
