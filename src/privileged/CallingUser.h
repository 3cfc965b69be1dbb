#pragma once

#include <sys/types.h>

namespace privileged {

// The user on whose behalf a helper run through sudo acts: the user who called sudo, else our own real user.
uid_t callingUser();

} // namespace privileged
