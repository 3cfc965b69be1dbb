#pragma once

#include <string>

namespace privileged {

// Writes all of `data` to `fd`, going on after interrupted and partial writes. False when a write fails.
bool writeAll(int fd, const std::string& data);

} // namespace privileged
