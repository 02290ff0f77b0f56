// The whole service, staged in a temporary folder with a stand-in thumbnail
// tool, inside one private network namespace with the test address
// 10.77.0.1/24: every descriptor it holds is close-on-exec, the tool gets
// none of them, and a restart after the service was killed while the tool
// still runs can listen again, and a stop while the tool runs ends it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

TEST(DescriptorsEndToEndTest, NoDescriptorReachesAToolAndARestartDuringOneListens) {
  testutil::TempDir dir;
  const std::string stage = dir / "stage";
  // The stand-in tool names itself, then waits as "sleep" with whatever
  // descriptors it was given.
  const std::string tool = dir / "thumbnail-tool";
  testutil::WriteFile(tool, "#!/bin/sh\necho $$ > '" + stage + "/tool.pid'\nexec /bin/sleep 60\n");
  ASSERT_EQ(::chmod(tool.c_str(), 0755), 0);
  testutil::StageOptions options;
  options.convert = options.ffmpeg = tool;
  options.metadata_library = fs::exists(testutil::BinaryDir() + "/libexiv/libexiv.so");
  ASSERT_TRUE(testutil::StageService(stage, options));
  ASSERT_TRUE(testutil::MakeJpeg(dir / "photo.jpg", 1600, 1200));
  const std::string gen = testutil::GeneratePythonRpc("rpc-py-descriptors-e2e");
  ASSERT_FALSE(gen.empty());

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
