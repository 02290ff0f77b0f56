/*
 * Answers questions about drives by handing them to a DriveProvider and reshaping its replies: a
 * bit mask becomes names such as "C:", and bytes become whole MiB.
 */
#include "disk/diskinfo.h"

namespace disk {

std::vector<std::string> bitsToDrives(uint32_t mask) {
  std::vector<std::string> drives;
  for (int bit = 0; bit < 26; ++bit) {
    // Bit 0 is "A:", so a mask of 12 (bits 2 and 3) gives "C:" and "D:".
    if (mask & (1u << bit)) drives.push_back(std::string(1, static_cast<char>('A' + bit)) + ":");
  }
  return drives;
}

Error Win32DiskLogicalDriveInfo(std::vector<std::string>* drives, platform::drive::DriveProvider& provider) {
  drives->clear();
  uint32_t mask = 0;
  // The list was emptied first, so a failed query hands back no names left over from an earlier
  // call.
  if (Error err = provider.LogicalDrives(&mask)) return err;
  *drives = bitsToDrives(mask);
  return Error();
}

Error Win32GetDriveType(const std::string& drive, uint32_t* type, platform::drive::DriveProvider& provider) {
  *type = platform::drive::kDriveUnknown;
  return provider.GetDriveType(drive, type);
}

Error Win32DiskUsage(const std::string& drive, uint64_t* total_mib, uint64_t* free_mib,
                     platform::drive::DriveProvider& provider) {
  uint64_t free_to_caller = 0, total = 0, total_free = 0;
  // As with the kernel function, a failed query leaves the values at 0.
  if (!provider.GetDiskFreeSpace(drive, &free_to_caller, &total, &total_free)) free_to_caller = total = 0;
  *total_mib = total / 1024 / 1024;
  *free_mib = free_to_caller / 1024 / 1024;
  return Error();
}

std::string DriveRootPath(const std::string& drive, platform::drive::DriveProvider& provider) {
  return provider.DriveRoot(drive);
}

}  // namespace disk
