/*
 * Runs a table of simulated drive sets through the drive picker and compares the drive letter it
 * returns, where an empty string means that no drive qualifies. Each row builds its own FakeDrives
 * through chained calls, so rows share no state and their order does not matter.
 */
#include "util/datadrive.h"

#include <gtest/gtest.h>

#include "support/FakeDrives.h"

using namespace platform::drive;
using testutil::FakeDrives;

TEST(DataDriveTest, ChoosesTheRemovableOrFixedDriveWithMostFreeSpaceOtherThanC) {
  struct Case {
    const char* name;
    FakeDrives drives;
    const char* want;
  };
  // The whole-MiB row gives D: 2 MiB plus one byte and E: one byte less than 3 MiB. Both round
  // down to 2, so the tie goes to D: although E: has more bytes. In the mask row, bit 3 is D:,
  // while bits 26 and 31 lie past Z: at bit 25.
  Case cases[] = {
      {"tie goes to the earlier letter",
       FakeDrives().Add("C:", kDriveFixed, 100000).Add("D:", kDriveFixed, 500).Add("E:", kDriveRemovable, 500), "D:"},
      {"removable counts", FakeDrives().Add("D:", kDriveFixed, 500).Add("E:", kDriveRemovable, 501), "E:"},
      {"only C:", FakeDrives().Add("C:", kDriveFixed, 100000), ""},
      {"other types are passed over",
       FakeDrives()
           .Add("D:", kDriveFixed, 10)
           .Add("F:", kDriveRemote, 90000)
           .Add("G:", kDriveCdrom, 90000)
           .Add("H:", kDriveRamdisk, 90000)
           .Add("I:", kDriveUnknown, 90000)
           .Add("J:", kDriveNoRootDir, 90000),
       "D:"},
      {"empty card reader", FakeDrives().Add("D:", kDriveRemovable, 900, true).Add("E:", kDriveFixed, 1), "E:"},
      {"zero MiB free is never chosen", FakeDrives().Add("D:", kDriveFixed, 0), ""},
      {"space counts in whole MiB",
       FakeDrives().Add("D:", kDriveFixed, 0).Add("E:", kDriveFixed, 0).SetFreeBytes("D:", (2 << 20) + 1).SetFreeBytes("E:", (3 << 20) - 1),
       "D:"},
      {"less than one MiB counts as none", FakeDrives().Add("D:", kDriveFixed, 0).SetFreeBytes("D:", (1 << 20) - 1), ""},
      {"listing fails", FakeDrives().Add("D:", kDriveFixed, 10).FailListing(), ""},
      {"drives beyond Z: in the mask are ignored",
       FakeDrives().Add("D:", kDriveFixed, 10).SetMask((1u << 3) | (1u << 26) | (1u << 31)), "D:"},
  };
  for (Case& c : cases) EXPECT_EQ(util::GetMaxAvailableDiskLogicalDriver(c.drives), c.want) << c.name;
}
