// The whole service, staged in a temporary folder, inside one private network
// namespace with the test address 10.77.0.1/24: the RPC interface listens on
// 127.0.0.1 only and serves only its own user; nothing but the phone API
// listens beyond this computer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/ServiceStage.h"
#include "support/TestUtil.h"

namespace {

TEST(OwnerEndToEndTest, RpcServesOnlyItsOwnerAndListensOnlyOnLoopback) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  testutil::TempDir dir;
  const std::string stage = dir / "stage";
  ASSERT_TRUE(testutil::StageService(stage));
  const std::string gen = testutil::GeneratePythonRpc("rpc-py-owner-e2e");
  ASSERT_FALSE(gen.empty());

  testutil::RunResult r = testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--", "/usr/bin/python3",
                                         testutil::SourceDir() + "/tests/service/owner_e2e_client.py", gen, stage});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << "\n--- run1.stderr\n" << testutil::ReadFile(stage + "/run1.stderr")
                            << "\n--- run.log\n" << testutil::ReadFile(stage + "/run.log");
  EXPECT_NE(r.out.find("owner scenario passed"), std::string::npos) << r.out;
  std::printf("%s", r.out.c_str());
}

}  // namespace
