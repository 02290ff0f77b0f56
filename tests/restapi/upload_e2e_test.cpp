// The whole service, staged in a temporary folder with the real thumbnail
// tools, receiving photos and videos over its phone API inside one private
// network namespace with the test address 10.77.0.1/24; the client there
// pairs over RPC, uploads, kills and restarts the service and reads the
// catalogue through the sqlcipher shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/MediaFixtures.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

// A throw-away key, so that the sqlcipher shell can open the test catalogue.
const char kTestKey[] = "5E57CA7A5E57CA7A5E57CA7A5E57CA7A5E57CA7A5E57CA7A5E57CA7A5E57CA7A";

TEST(UploadEndToEndTest, PhotosAndVideosArriveAndSurviveKillsRestartsAndHostilePhones) {
  testutil::TempDir dir;
  const std::string stage = dir / "stage", media = dir / "media";
  fs::create_directories(stage + "/dat");
  fs::create_directories(stage + "/bin");
  fs::create_directories(media + "/lib");
  fs::copy_file(testutil::BinaryDir() + "/src/VLService", stage + "/VLService");
  fs::copy_file(testutil::BinaryDir() + "/libexiv/libexiv.so", stage + "/libexiv.so");
  fs::create_symlink(testutil::kConvert, stage + "/bin/convert.exe");
  fs::create_symlink(testutil::kFfmpeg, stage + "/bin/ffmpeg.exe");
  testutil::WriteFile(stage + "/conf/catalogue.key", std::string(kTestKey) + "\n");
  testutil::WriteFile(stage + "/conf/logs.xml",
                      "<logging>\n  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
                      "<level>FINEST</level><property name=\"filename\">run.log</property></filter>\n"
                      "</logging>\n");
  testutil::WriteFile(stage + "/conf/config.cfg",
                      "[Main]\nThumbRootPath: " + stage + "/thumbs\nUploadPath: " + stage + "/up\n");
  testutil::RunResult made = testutil::Run({testutil::BinaryDir() + "/tools/catalogue-create", stage + "/dat/file.dat"});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  ASSERT_TRUE(testutil::MakeJpeg(media + "/photo.jpg", 1600, 1200));
  ASSERT_TRUE(testutil::MakeVideo(media + "/clip.mp4", 2.0, 640, 480));
  ASSERT_TRUE(testutil::MakeJpeg(media + "/other.jpg", 800, 600));
  ASSERT_TRUE(testutil::MakeJpeg(media + "/lib/imported.jpg", 500, 400));

  const std::string gen = testutil::BinaryDir() + "/tests/rpc-py-upload-e2e";
  testutil::Run({"mkdir", "-p", gen});
  testutil::RunResult g = testutil::Run(
      {"thrift", "--gen", "py", "-out", gen, testutil::SourceDir() + "/idl/RPCService.thrift"});
  ASSERT_EQ(g.exit_code, 0) << g.err;

  testutil::RunResult r =
      testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--", "/usr/bin/python3",
                     testutil::SourceDir() + "/tests/restapi/upload_e2e_client.py", gen, stage, media});
  std::string logs;
  for (const char* run : {"run1", "run2", "run3"}) {
    logs += std::string("\n--- ") + run + ".stderr\n" + testutil::ReadFile(stage + "/" + run + ".stderr");
  }
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << logs;
  EXPECT_NE(r.out.find("upload scenario passed"), std::string::npos) << r.out;
  std::printf("%s", r.out.c_str());
}

}  // namespace
