// The whole service, staged in a temporary folder, inside one private network
// namespace with the test address 10.77.0.1/24: the RPC interface listens on
// 127.0.0.1 only and serves only its own user; nothing but the phone API
// listens beyond this computer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

TEST(OwnerEndToEndTest, RpcServesOnlyItsOwnerAndListensOnlyOnLoopback) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  testutil::TempDir dir;
  const std::string stage = dir / "stage";
  fs::create_directories(stage + "/dat");
  fs::create_directories(stage + "/bin");
  fs::copy_file(testutil::BinaryDir() + "/src/VLService", stage + "/VLService");
  fs::create_symlink("/usr/bin/convert", stage + "/bin/convert.exe");
  fs::create_symlink("/usr/bin/ffmpeg", stage + "/bin/ffmpeg.exe");
  testutil::WriteFile(stage + "/conf/logs.xml",
                      "<logging>\n  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
                      "<level>FINEST</level><property name=\"filename\">run.log</property></filter>\n"
                      "</logging>\n");
  testutil::WriteFile(stage + "/conf/config.cfg",
                      "[Main]\nThumbRootPath: " + stage + "/thumbs\nUploadPath: " + stage + "/up\n");
  testutil::RunResult made = testutil::Run({testutil::BinaryDir() + "/tools/catalogue-create", stage + "/dat/file.dat"});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;

  const std::string gen = testutil::BinaryDir() + "/tests/rpc-py-owner-e2e";
  testutil::Run({"mkdir", "-p", gen});
  testutil::RunResult g = testutil::Run(
      {"thrift", "--gen", "py", "-out", gen, testutil::SourceDir() + "/idl/RPCService.thrift"});
  ASSERT_EQ(g.exit_code, 0) << g.err;

  testutil::RunResult r = testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--", "/usr/bin/python3",
                                         testutil::SourceDir() + "/tests/service/owner_e2e_client.py", gen, stage});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << "\n--- run1.stderr\n" << testutil::ReadFile(stage + "/run1.stderr")
                            << "\n--- run.log\n" << testutil::ReadFile(stage + "/run.log");
  EXPECT_NE(r.out.find("owner scenario passed"), std::string::npos) << r.out;
  std::printf("%s", r.out.c_str());
}

}  // namespace
