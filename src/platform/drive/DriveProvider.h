// DriveProvider: the drive queries the service makes, in the shape of the
// kernel's drive functions (present-drive mask, drive type, free space).
//
// A drive is named by a capital letter and ":" ("D:"). On Linux a drive is
// one mounted device and its root is a mount point (see MountTableDrives).
// Tests replace the provider with a fake. Implementations must be safe to
// call from any thread.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/Error.h"

namespace platform::drive {

// Drive type numbers as the kernel's GetDriveType reports them.
enum DriveType : uint32_t {
  kDriveUnknown = 0,
  kDriveNoRootDir = 1,
  kDriveRemovable = 2,
  kDriveFixed = 3,
  kDriveRemote = 4,
  kDriveCdrom = 5,
  kDriveRamdisk = 6,
};

class DriveProvider {
 public:
  virtual ~DriveProvider() = default;

  // Mask of the present drives: bit 0 is "A:", bit 25 "Z:".
  virtual Error LogicalDrives(uint32_t* mask) = 0;
  // Type of the named drive; kDriveNoRootDir for a name that is not present.
  virtual Error GetDriveType(const std::string& name, uint32_t* type) = 0;
  // Bytes free to the caller, total bytes and total free bytes. Values stay 0
  // and false is returned when the drive cannot be queried.
  virtual bool GetDiskFreeSpace(const std::string& name, uint64_t* free_to_caller, uint64_t* total,
                                uint64_t* total_free) = 0;
  // The folder at the drive's root, or the empty text when not present.
  virtual std::string DriveRoot(const std::string& name) = 0;
};

// The provider of this computer's drives (the mount table); lives for the
// whole process.
DriveProvider& SystemDrives();

}  // namespace platform::drive
