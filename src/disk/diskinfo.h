// Drive queries in the shape of the kernel's drive functions, over a
// DriveProvider (the computer's own drives unless a caller passes another).
//
// Drive names are a capital letter and ":" without a trailing separator.
// Sizes are whole MiB: bytes / 1024 / 1024, remainders dropped. Nothing here
// logs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Error.h"
#include "platform/drive/DriveProvider.h"

namespace disk {

// Drive names of the set bits 0 to 25 of `mask` ("A:" for bit 0), in letter
// order; higher bits are ignored.
std::vector<std::string> bitsToDrives(uint32_t mask);

// Names of the present drives.
Error Win32DiskLogicalDriveInfo(std::vector<std::string>* drives,
                                platform::drive::DriveProvider& provider = platform::drive::SystemDrives());

// The drive's type number (2 removable, 3 fixed, ...).
Error Win32GetDriveType(const std::string& drive, uint32_t* type,
                        platform::drive::DriveProvider& provider = platform::drive::SystemDrives());

// The drive's total size and the space free to the caller, in MiB. A drive
// that cannot be queried reports 0 and 0 without an error.
Error Win32DiskUsage(const std::string& drive, uint64_t* total_mib, uint64_t* free_mib,
                     platform::drive::DriveProvider& provider = platform::drive::SystemDrives());

// The folder at the drive's root (a mount point), or the empty text.
std::string DriveRootPath(const std::string& drive,
                          platform::drive::DriveProvider& provider = platform::drive::SystemDrives());

}  // namespace disk
