#include "platform/process/UserHome.h"

#include <gtest/gtest.h>

namespace {

TEST(UserHomeTest, OutsideUidReadsTheMapOfTheUserNamespace) {
  struct Case {
    const char* map;
    uid_t inside;
    uid_t outside;
  };
  const Case cases[] = {
      {"         0          0 4294967295\n", 0, 0},     // no namespace: root is root
      {"         0          0 4294967295\n", 1000, 1000},
      {"         0       1000          1\n", 0, 1000},  // unshare --map-root-user by uid 1000
      {"0 1000 1\n", 5, 5},                                // not mapped: as it is
      {"0 100000 65536\n", 42, 100042},                    // a range
      {"0 100000 65536\n", 65536, 65536},                  // just past the range
      {"1000 1000 1\n0 2000 1\n", 0, 2000},                // the second line
      {"", 0, 0},
      {"garbage\n0 1000 1\n", 0, 1000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::OutsideUid(c.map, c.inside), c.outside) << c.map << " inside " << c.inside;
  }
}

}  // namespace
