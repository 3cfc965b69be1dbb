#pragma once

#include <string>

namespace scanapi {

// Removes a folder and everything in it by handle, never following a link; true when it is gone. A folder that
// was never made counts as gone.
bool removeTemporaryTree(const std::string& path);

} // namespace scanapi
