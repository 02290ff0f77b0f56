#include <gtest/gtest.h>

#include <set>

#include "platform/drive/MountTableDrives.h"
#include "support/TestUtil.h"

using namespace platform::drive;

namespace {

// A mount table: root on 254:0 (also bind-mounted), pseudo file systems, a
// tmpfs, a USB stick partition, a data disk mounted twice, an NFS share, an
// optical disc, a file bind mount, a disk hidden under a later mount, and a
// mount point with a blank in its name.
const char kMountInfo[] =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
    "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "29 28 0:26 / /run rw - tmpfs tmpfs rw\n"
    "30 28 8:17 / /media/usb rw - vfat /dev/sdb1 rw\n"
    "31 28 8:1 / /data rw - ext4 /dev/sda1 rw\n"
    "32 28 8:1 /sub /srv/bound rw - ext4 /dev/sda1 rw\n"
    "33 28 0:40 / /net rw - nfs4 server:/export rw\n"
    "34 28 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n"
    "35 28 254:0 / /mnt/rootbind rw - ext4 /dev/vda rw\n"
    "36 28 8:33 / /etc/hosts rw - ext4 /dev/sdc1 rw\n"
    "37 28 8:49 / /hidden rw - ext4 /dev/sdd1 rw\n"
    "38 28 0:41 / /hidden rw - tmpfs tmpfs rw\n"
    "39 28 8:65 / /media/my\\040disk rw - ext4 /dev/sde1 rw\n"
    "40 28 0:42 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "41 28 0:43 / /var/lib/docker/overlay rw - overlay overlay rw\n"
    "garbage line\n";

uint32_t TypeByName(const MountEntry& e) {
  if (e.fs_type == "tmpfs") return kDriveRamdisk;
  if (e.fs_type == "nfs4") return kDriveRemote;
  if (e.fs_type == "iso9660") return kDriveCdrom;
  if (e.source == "/dev/sdb1") return kDriveRemovable;
  if (e.source.rfind("/dev/", 0) == 0) return kDriveFixed;
  return kDriveUnknown;
}

}  // namespace

TEST(DriveTableTest, OneDrivePerDeviceInMountOrder) {
  std::vector<MountEntry> entries = ParseMountInfo(kMountInfo);
  ASSERT_EQ(entries.size(), 17u);  // the garbage line is skipped
  std::set<std::string> files = {"/etc/hosts"};
  auto is_dir = [&files](const std::string& p) { return files.count(p) == 0; };
  std::vector<Drive> drives = BuildDriveTable(entries, 254, 0, is_dir, TypeByName);

  struct Want {
    const char* name;
    const char* root;
    uint32_t type;
  } want[] = {
      {"C:", "/", kDriveFixed},
      {"D:", "/run", kDriveRamdisk},
      {"E:", "/media/usb", kDriveRemovable},
      {"F:", "/data", kDriveFixed},  // its bind mount of /sub is not a second drive
      {"G:", "/net", kDriveRemote},
      {"H:", "/media/cd", kDriveCdrom},
      // /etc/hosts (a file) and /hidden's disk (covered by a tmpfs) are not drives
      {"I:", "/hidden", kDriveRamdisk},
      {"J:", "/media/my disk", kDriveFixed},
  };
  ASSERT_EQ(drives.size(), std::size(want));
  for (size_t i = 0; i < drives.size(); ++i) {
    EXPECT_EQ(drives[i].name, want[i].name) << i;
    EXPECT_EQ(drives[i].root, want[i].root) << i;
    EXPECT_EQ(drives[i].type, want[i].type) << i;
  }
}

TEST(DriveTableTest, LettersStopAtZ) {
  std::string text = "1 0 254:0 / / rw - ext4 /dev/vda rw\n";
  for (int i = 0; i < 30; ++i) {
    text += std::to_string(10 + i) + " 1 8:" + std::to_string(i) + " / /d" + std::to_string(i) +
            " rw - ext4 /dev/x rw\n";
  }
  std::vector<Drive> drives =
      BuildDriveTable(ParseMountInfo(text), 254, 0, [](const std::string&) { return true; }, TypeByName);
  ASSERT_EQ(drives.size(), 24u);  // C: and D: to Z:
  EXPECT_EQ(drives.back().name, "Z:");
  EXPECT_EQ(drives.back().root, "/d22");
}

TEST(DriveTableTest, SystemTableHasTheRootAsC) {
  MountTableDrives system;
  std::vector<Drive> drives;
  ASSERT_TRUE(system.Drives(&drives).ok());
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives[0].name, "C:");
  EXPECT_EQ(system.DriveRoot("C:"), "/");
  uint32_t mask = 0;
  ASSERT_TRUE(system.LogicalDrives(&mask).ok());
  EXPECT_TRUE(mask & (1u << 2));
  uint32_t type = 0;
  ASSERT_TRUE(system.GetDriveType("B:", &type).ok());
  EXPECT_EQ(type, kDriveNoRootDir);
  uint64_t a = 1, b = 1, c = 1;
  EXPECT_FALSE(system.GetDiskFreeSpace("B:", &a, &b, &c));
  EXPECT_EQ(a + b + c, 0u);
  EXPECT_TRUE(MountTableDrives(testutil::TempDir().path() + "/none").Drives(&drives));
}
