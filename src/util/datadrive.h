// Choice of the default data drive.
#pragma once

#include <string>

#include "platform/drive/DriveProvider.h"

namespace util {

// The removable or fixed drive other than "C:" with the most space free to
// the caller in whole MiB, the earlier letter winning a tie; the empty text
// when none has any. Drives whose queries fail are passed over.
std::string GetMaxAvailableDiskLogicalDriver(
    platform::drive::DriveProvider& provider = platform::drive::SystemDrives());

}  // namespace util
