// The computer's IPv4 addresses inside a private network namespace with a
// test address on loopback.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "platform/net/LocalAddresses.h"
#include "support/TestUtil.h"

TEST(NetSelfIpsTest, ListsTestAddressesOnLoopbackButNot127) {
  std::string probe = testutil::BinaryDir() + "/tests/helpers/selfips_probe";
  testutil::RunResult r = testutil::Run(
      {testutil::NetnsRun(), "--addr", "10.77.0.5/24", "--addr", "127.0.0.9/8", "--addr", "10.77.1.9/24", "--", probe});
  // Exit code 125 is taken to mean that no namespace could be had, which skips the test; any other
  // non-zero code fails it below.
  if (r.exit_code == 125) GTEST_SKIP() << "no private network namespace: " << r.err;
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> ips;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) ips.push_back(line);
  EXPECT_EQ(ips, (std::vector<std::string>{"10.77.0.5", "10.77.1.9"}));
}

TEST(NetSelfIpsTest, NeverListsLoopbackAddresses) {
  for (const std::string& ip : platform::net::LocalIPv4Addresses()) {
    // Searching back from position 0 can match at the front alone, so 0 means a leading "127.".
    EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
  }
}
