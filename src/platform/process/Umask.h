// The process's file-creation mask.
//
// The service keeps the user's photos, thumbnails and catalogue: whatever it
// creates is for its user alone. main sets the mask to 077 before anything
// is created, so new folders are 0700 and new files 0600 whatever mode the
// code asks for; the programs it starts inherit the mask. Modes of existing
// files and folders are never changed.
#pragma once

#include <sys/types.h>

namespace platform {

inline constexpr mode_t kPrivateUmask = 077;

// Sets the mask to 077.
void UsePrivateUmask();

// The mask now in force, read without changing it (umask(2) cannot read it
// without setting it, which would race with other threads creating files).
mode_t CurrentUmask();

}  // namespace platform
