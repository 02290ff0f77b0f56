// The whole service, staged in a temporary folder with the real thumbnail
// tools, receiving photos and videos over its phone API inside one private
// network namespace with the test address 10.77.0.1/24; the client there
// pairs over RPC, uploads, kills and restarts the service and reads the
// catalogue through the sqlcipher shell.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

// A throw-away key, so that the sqlcipher shell can open the test catalogue.
const char kTestKey[] = "5E57CA7A5E57CA7A5E57CA7A5E57CA7A5E57CA7A5E57CA7A5E57CA7A5E57CA7A";

TEST(UploadEndToEndTest, PhotosAndVideosArriveAndSurviveKillsRestartsAndHostilePhones) {
  testutil::TempDir dir;
  const std::string stage = dir / "stage", media = dir / "media";
  fs::create_directories(media + "/lib");
  testutil::StageOptions options;
  options.convert = testutil::kConvert;
  options.ffmpeg = testutil::kFfmpeg;
  options.key = kTestKey;
  options.metadata_library = true;
  ASSERT_TRUE(testutil::StageService(stage, options));
  ASSERT_TRUE(testutil::MakeJpeg(media + "/photo.jpg", 1600, 1200));
  ASSERT_TRUE(testutil::MakeVideo(media + "/clip.mp4", 2.0, 640, 480));
  ASSERT_TRUE(testutil::MakeJpeg(media + "/other.jpg", 800, 600));
  ASSERT_TRUE(testutil::MakeJpeg(media + "/lib/imported.jpg", 500, 400));

  const std::string gen = testutil::GeneratePythonRpc("rpc-py-upload-e2e");
  ASSERT_FALSE(gen.empty());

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

  // Everything the service wrote (thumbnails of the import and the uploads,
  // the uploaded files and their folders, logs, reports, the catalogue) is
  // its user's alone; what the test staged, and the file the client put in
  // place as the user's own, keep their modes.
  const std::set<std::string> staged = {"VLService", "libexiv.so", "bin", "bin/convert.exe", "bin/ffmpeg.exe",
                                        "bin/ffprobe.exe", "conf", "conf/catalogue.key", "conf/logs.xml", "conf/config.cfg",
                                        "dat", "up/Phone A(dev-A)/2018-04/placed.jpg"};
  size_t checked = 0;
  for (auto it = fs::recursive_directory_iterator(stage); it != fs::recursive_directory_iterator(); ++it) {
    const std::string rel = it->path().lexically_relative(stage).string();
    const bool client_output = rel.size() > 4 && rel.rfind("run", 0) == 0 && std::isdigit(rel[3]) &&
                               (rel.find(".stdout") != std::string::npos || rel.find(".stderr") != std::string::npos);
    if (staged.count(rel) || client_output) continue;
    struct stat st {};
    ASSERT_EQ(lstat(it->path().c_str(), &st), 0) << rel;
    EXPECT_EQ(st.st_mode & 077, 0u) << rel << " is readable beyond its user: " << std::oct << (st.st_mode & 07777);
    ++checked;
  }
  EXPECT_GT(checked, 10u);
  struct stat placed {};
  ASSERT_EQ(lstat((stage + "/up/Phone A(dev-A)/2018-04/placed.jpg").c_str(), &placed), 0);
  EXPECT_EQ(placed.st_mode & 07777, 0644u);
  for (const char* written : {"thumbs", "up", "dat/file.dat", "run.log"}) EXPECT_TRUE(fs::exists(stage + "/" + written)) << written;
}

}  // namespace
