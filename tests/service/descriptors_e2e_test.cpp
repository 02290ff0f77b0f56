// The whole service, staged in a temporary folder with a stand-in thumbnail
// tool, inside one private network namespace with the test address
// 10.77.0.1/24: every descriptor it holds is close-on-exec, the tool gets
// none of them, and a restart while the tool still runs can listen again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/MediaFixtures.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

TEST(DescriptorsEndToEndTest, NoDescriptorReachesAToolAndARestartDuringOneListens) {
  testutil::TempDir dir;
  const std::string stage = dir / "stage";
  fs::create_directories(stage + "/dat");
  fs::create_directories(stage + "/bin");
  fs::copy_file(testutil::BinaryDir() + "/src/VLService", stage + "/VLService");
  if (fs::exists(testutil::BinaryDir() + "/libexiv/libexiv.so")) {
    fs::copy_file(testutil::BinaryDir() + "/libexiv/libexiv.so", stage + "/libexiv.so");
  }
  // The stand-in tool names itself, then waits as "sleep" with whatever
  // descriptors it was given.
  const std::string tool = stage + "/bin/thumbnail-tool";
  testutil::WriteFile(tool, "#!/bin/sh\necho $$ > '" + stage + "/tool.pid'\nexec /bin/sleep 60\n");
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  fs::create_symlink(tool, stage + "/bin/convert.exe");
  fs::create_symlink(tool, stage + "/bin/ffmpeg.exe");
  testutil::WriteFile(stage + "/conf/logs.xml",
                      "<logging>\n  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
                      "<level>FINEST</level><property name=\"filename\">run.log</property></filter>\n"
                      "</logging>\n");
  testutil::WriteFile(stage + "/conf/config.cfg",
                      "[Main]\nThumbRootPath: " + stage + "/thumbs\nUploadPath: " + stage + "/up\n");
  testutil::RunResult made = testutil::Run({testutil::BinaryDir() + "/tools/catalogue-create", stage + "/dat/file.dat"});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  ASSERT_TRUE(testutil::MakeJpeg(dir / "photo.jpg", 1600, 1200));

  const std::string gen = testutil::BinaryDir() + "/tests/rpc-py-descriptors-e2e";
  testutil::Run({"mkdir", "-p", gen});
  testutil::RunResult g = testutil::Run(
      {"thrift", "--gen", "py", "-out", gen, testutil::SourceDir() + "/idl/RPCService.thrift"});
  ASSERT_EQ(g.exit_code, 0) << g.err;

  testutil::RunResult r =
      testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--", "/usr/bin/python3",
                     testutil::SourceDir() + "/tests/service/descriptors_e2e_client.py", gen, stage,
                     dir / "photo.jpg"});
  std::string outputs;
  for (const char* run : {"run1", "run2"}) {
    outputs += std::string("\n--- ") + run + ".stderr\n" + testutil::ReadFile(stage + "/" + run + ".stderr");
  }
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << outputs;
  EXPECT_NE(r.out.find("descriptor scenario passed"), std::string::npos) << r.out;
  std::printf("%s", r.out.c_str());
}

}  // namespace
