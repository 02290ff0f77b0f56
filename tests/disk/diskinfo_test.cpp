/*
 * Checks the drive helpers against a fake set of drives, so the results do not depend on the
 * machine: bit masks become drive names, and a failed listing leaves the caller's vector empty.
 */
#include "disk/diskinfo.h"

#include <gtest/gtest.h>

#include "support/FakeDrives.h"

using namespace platform::drive;
using testutil::FakeDrives;

TEST(DiskInfoTest, DriveQueries) {
  EXPECT_EQ(disk::bitsToDrives(0), std::vector<std::string>{});
  EXPECT_EQ(disk::bitsToDrives(0xFFFFFFFFu).size(), 26u);
  // Bits 0, 2 and 25 stand for A:, C: and Z:. Bit 26 lies past the last letter and adds nothing.
  EXPECT_EQ(disk::bitsToDrives((1u << 0) | (1u << 2) | (1u << 25) | (1u << 26)),
            (std::vector<std::string>{"A:", "C:", "Z:"}));

  FakeDrives drives;
  drives.Add("D:", kDriveFixed, 0).Add("E:", kDriveRemovable, 0, true);
  uint64_t total = 9, free = 9;
  ASSERT_TRUE(disk::Win32DiskUsage("E:", &total, &free, drives).ok());
  EXPECT_EQ(total, 0u) << "a failed query reports 0 and 0";
  EXPECT_EQ(free, 0u);
  // One byte short of 5 MiB is 5242879 bytes, which holds 4 whole MiB.
  drives.SetFreeBytes("D:", (5 << 20) - 1);
  ASSERT_TRUE(disk::Win32DiskUsage("D:", &total, &free, drives).ok());
  EXPECT_EQ(free, 4u) << "whole MiB, remainder dropped";
  EXPECT_EQ(total, 9u);
  uint32_t type = 0;
  EXPECT_TRUE(disk::Win32GetDriveType("Q:", &type, drives).ok());
  EXPECT_EQ(type, kDriveNoRootDir);
  std::vector<std::string> names;
  ASSERT_TRUE(disk::Win32DiskLogicalDriveInfo(&names, drives).ok());
  EXPECT_EQ(names, (std::vector<std::string>{"D:", "E:"}));
  EXPECT_TRUE(disk::Win32DiskLogicalDriveInfo(&names, drives.FailListing()));
  EXPECT_TRUE(names.empty());
}
