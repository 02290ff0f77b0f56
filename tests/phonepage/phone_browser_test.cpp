// The phone's page end to end in a real browser: the whole service staged in
// a folder, and Debian's headless Chromium driven by Selenium as a phone
// (390 x 844, touch), both inside a private network namespace with the
// address 10.77.0.1/24 (phone_e2e.py holds the checks). The media are made
// here; so are files of many sizes whose MD5 the service's own digest gives,
// for the page's MD5 to be checked against. Screenshots are kept under the
// build tree in tests/artefacts/phonepage.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"
#include "support/TestUtil.h"
#include "util/md5.h"

namespace {

namespace fs = std::filesystem;

// A video of about `mib` MiB that the thumbnail tool reads: uncompressed
// frames of the lavfi test source in a QuickTime file, quick to make.
bool MakeBigVideo(const std::string& path, int mib, const char* source) {
  const int frameBytes = 320 * 240 * 2;
  const int frames = static_cast<int>((static_cast<long long>(mib) << 20) / frameBytes);
  testutil::RunResult r = testutil::Run({testutil::kFfmpeg, "-y", "-v", "error", "-f", "lavfi", "-i",
                                         std::string(source) + "=size=320x240:rate=25", "-frames:v",
                                         std::to_string(frames), "-c:v", "rawvideo", "-pix_fmt", "uyvy422", path});
  if (r.exit_code != 0) ADD_FAILURE() << r.err;
  return r.exit_code == 0;
}

// Files of pseudo-random bytes in `dir`, of sizes around the MD5's block and
// padding edges, the page's read slices (8 MiB for the MD5, 4 MiB for the
// upload) and the upload's chunks (1 MiB), and random ones; and manifest.txt
// with "<name> <MD5>" a line, the MD5 from the service's digest.
void MakeDigestCorpus(const std::string& dir) {
  fs::create_directories(dir);
  std::vector<size_t> sizes = {0, 1, 2, 3, 4, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4095, 4096,
                               (1u << 20) - 1, 1u << 20, (1u << 20) + 1, (4u << 20) - 1, 4u << 20, (4u << 20) + 1,
                               (8u << 20) - 1, 8u << 20, (8u << 20) + 1, (9u << 20) + 13};
  std::mt19937_64 rng(20240611);
  for (int i = 0; i < 40; ++i) sizes.push_back(std::uniform_int_distribution<size_t>(0, 300000)(rng));
  std::string manifest;
  for (size_t i = 0; i < sizes.size(); ++i) {
    std::string bytes(sizes[i], '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    const std::string name = "r" + std::to_string(i) + ".bin";
    testutil::WriteFile(dir + "/" + name, bytes);
    manifest += name + " " + util::GetFileMD5Str(dir + "/" + name) + "\n";
  }
  testutil::WriteFile(dir + "/manifest.txt", manifest);
}

TEST(PhonePageBrowserTest, PairUploadResumeAndRecoverFromAPhonesBrowser) {
  if (!fs::exists("/usr/bin/chromium") || !fs::exists("/usr/bin/chromedriver")) {
    GTEST_SKIP() << "chromium and chromium-driver are needed (scripts/install-deps.sh)";
  }
  testutil::TempDir dir;
  const std::string stage = dir / "stage", media = dir / "media";
  testutil::StageOptions options;
  options.metadata_library = true;
  ASSERT_TRUE(testutil::StageService(stage, options));
  testutil::WriteFile(stage + "/conf/config.cfg", "\n[Main]\nThumbRootPath: " + stage + "/thumbs\nUploadPath: " +
                                                      stage + "/up\nWebAddress: 127.0.0.1:19091\n");
  fs::create_directories(media);
  // Three photos: one whose EXIF says June 2019 (its file time is now), one
  // JPEG without a date, one PNG; and the videos of the upload, the resumed
  // upload and the restart.
  ASSERT_TRUE(testutil::MakeJpeg(media + "/exif2019.jpg", 640, 480));
  ASSERT_TRUE(testutil::SetExif(media + "/exif2019.jpg", {"set Exif.Photo.DateTimeOriginal 2019:06:15 14:30:00",
                                                          "set Exif.Photo.OffsetTimeOriginal +02:00"}));
  ASSERT_TRUE(testutil::MakeJpeg(media + "/plain.jpg", 480, 640));
  testutil::RunResult png = testutil::Run({testutil::kConvert, "-size", "200x150", "gradient:blue-yellow",
                                           media + "/drawing.png"});
  ASSERT_EQ(png.exit_code, 0) << png.err;
  ASSERT_TRUE(MakeBigVideo(media + "/video40.mov", 40, "testsrc"));
  ASSERT_TRUE(MakeBigVideo(media + "/video60.mov", 60, "testsrc2"));
  ASSERT_TRUE(MakeBigVideo(media + "/video16.mov", 16, "smptebars"));
  MakeDigestCorpus(media + "/digests");

  const std::string gen = testutil::GeneratePythonRpc("rpc-py-phonepage-e2e");
  ASSERT_FALSE(gen.empty());
  const std::string shots = testutil::BinaryDir() + "/tests/artefacts/phonepage";
  fs::remove_all(shots);
  testutil::RunResult r = testutil::Run(
      {testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--", "/usr/bin/python3",
       testutil::SourceDir() + "/tests/phonepage/phone_e2e.py", gen, stage, media, shots,
       testutil::BinaryDir() + "/client/vlctl"});
  std::string logs;
  for (const char* run : {"run1", "run2"}) {
    logs += std::string("\n--- ") + run + ".stderr (tail)\n" +
            testutil::Run({"tail", "-n", "30", stage + "/" + run + ".stderr"}).out;
  }
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << logs << "\n--- run.log (tail) ---\n"
                            << testutil::Run({"tail", "-n", "60", stage + "/run.log"}).out;
  EXPECT_NE(r.out.find("phone page checks passed"), std::string::npos) << r.out;
  for (const char* name : {"wrong-code.png", "paired.png", "uploaded.png", "already.png", "resumed.png",
                           "restarted.png"}) {
    EXPECT_TRUE(fs::exists(shots + "/" + name)) << name;
  }
}

}  // namespace
