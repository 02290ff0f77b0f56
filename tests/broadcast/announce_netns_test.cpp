// The announcement as the service worker starts it, heard by a listener in
// the same private network namespace, while addresses come and go.
#include <gtest/gtest.h>

#include "support/TestUtil.h"
#include "util/svruuid.h"

namespace {

TEST(AnnounceNetnsTest, AnnouncesEachAddressAndFollowsChanges) {
  testutil::RunResult r =
      testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--", "/usr/bin/python3",
                     testutil::SourceDir() + "/tests/broadcast/announce_listen.py",
                     testutil::BinaryDir() + "/tests/helpers/announce_probe", util::GetSvrUUID()});
  if (r.exit_code == 125) GTEST_SKIP() << "no private network namespace: " << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
}

}  // namespace
