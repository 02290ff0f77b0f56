/*
 * Takes the provider's list of logical drives and, in a single pass, asks each candidate for its
 * type and free space, keeping the best so far; a failed listing leaves nothing to choose from.
 */
#include "util/datadrive.h"

#include <cstdint>
#include <vector>

#include "disk/diskinfo.h"

namespace util {

std::string GetMaxAvailableDiskLogicalDriver(platform::drive::DriveProvider& provider) {
  std::vector<std::string> drives;
  if (disk::Win32DiskLogicalDriveInfo(&drives, provider)) drives.clear();
  uint64_t best = 0;
  std::string result;
  for (const std::string& drive : drives) {
    uint32_t type = platform::drive::kDriveUnknown;
    // A failed query leaves the type unknown, which passes the drive over.
    (void)disk::Win32GetDriveType(drive, &type, provider);
    if ((type != platform::drive::kDriveRemovable && type != platform::drive::kDriveFixed) || drive == "C:") {
      continue;
    }
    uint64_t total = 0, free = 0;
    if (disk::Win32DiskUsage(drive, &total, &free, provider)) continue;
    // Starting from zero with a strict comparison, a full drive never wins.
    if (free > best) {
      best = free;
      result = drive;
    }
  }
  return result;
}

}  // namespace util
