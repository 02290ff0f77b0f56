// Where the default folders go for a root service and for a user's.
#include <gtest/gtest.h>

#include <string>

#include "process/DefaultFolders.h"

namespace {

// The drive root is kept when either flag is true: the first marks root, the second a user who may
// create there. Otherwise the home is used, without its trailing slash, even if there is no drive.
// With neither flag and no home, the drive root is what remains.
TEST(DefaultFoldersTest, ARootServiceKeepsTheDriveRootAUserGoesHomeWhereItMayNotCreate) {
  const struct {
    const char* name;
    std::string root;
    process::FolderUserFacts user;
    std::string base;
  } cases[] = {
      {"root service", "/media/data", {true, false, "/root"}, "/media/data"},
      {"root service, no drive", "", {true, false, "/root"}, ""},
      {"user who may create at the drive root", "/media/data", {false, true, "/home/ann"}, "/media/data"},
      {"user who may not, home on that drive", "/home", {false, false, "/home/ann"}, "/home/ann"},
      {"user who may not, home elsewhere", "/media/data", {false, false, "/home/ann/"}, "/home/ann"},
      {"user who may not, no drive", "", {false, false, "/var/lib/vl"}, "/var/lib/vl"},
      {"user without a home", "/media/data", {false, false, ""}, "/media/data"},
  };
  for (const auto& c : cases) EXPECT_EQ(process::DefaultFolderBase(c.root, c.user), c.base) << c.name;
}

}  // namespace
