// The gallery's layout in a real browser at a desktop's and a phone's size:
// the justified grid, the label sidebar, the themes and the keyboard, with
// screenshots kept under the build tree in tests/artefacts/webgallery-layout
// (layout_browser.py holds the checks).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/MediaFixtures.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

// This side builds a stage folder, a catalogue and the media, then hands them to the script in one
// run. The result is the script's exit code and the screenshots it leaves.
TEST(GalleryLayoutBrowserTest, RowsFillTheWidthLabelsKeepTheirNamesAndThemesSwitch) {
  if (!fs::exists("/usr/bin/chromium") || !fs::exists("/usr/bin/chromedriver")) {
    GTEST_SKIP() << "chromium and chromium-driver are needed (scripts/install-deps.sh)";
  }
  if (!fs::exists(testutil::BinaryDir() + "/client/vlctl")) GTEST_SKIP() << "vlctl is not built in this tree";
  testutil::TempDir dir;
  // The service runs from a folder of its own, with its library, tools, settings and catalogue in
  // it, so thumbnails and uploads stay out of the build tree.
  const std::string stage = dir / "stage";
  fs::create_directories(stage + "/bin");
  fs::create_directories(stage + "/dat");
  fs::copy_file(testutil::BinaryDir() + "/src/VLService", stage + "/VLService");
  fs::copy_file(testutil::BinaryDir() + "/libexiv/libexiv.so", stage + "/libexiv.so");
  // The failure message below reads the tail of run.log in the stage folder, so the two names must
  // stay in step.
  testutil::WriteFile(stage + "/conf/logs.xml",
                      "<logging>\n  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
                      "<level>INFO</level><property name=\"filename\">run.log</property></filter>\n"
                      "</logging>\n");
  testutil::WriteFile(stage + "/conf/config.cfg", "\n[Main]\nThumbRootPath: " + stage + "/thumbs\nUploadPath: " +
                                                      stage + "/up\nWebAddress: 127.0.0.1:19091\n");
  fs::create_symlink("/usr/bin/convert", stage + "/bin/convert.exe");
  fs::create_symlink("/usr/bin/ffmpeg", stage + "/bin/ffmpeg.exe");
  fs::create_symlink("/usr/bin/ffprobe", stage + "/bin/ffprobe.exe");
  testutil::RunResult made =
      testutil::Run({testutil::BinaryDir() + "/tools/catalogue-create", stage + "/dat/file.dat"});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;

  // 31 photos of six proportions over five days of two months, and a sound.
  const std::string media = dir / "media";
  fs::create_directories(media);
  // Sizes repeat every 6 photos and days every 5, so the first 30 photos cover each pairing once.
  // Photo 7 is 48x64 on 2024:06:09 at 15:07. As 2024:06:02 stands twice, it gets 13 of the 31
  // photos and the other days 6 each.
  const int sizes[][2] = {{96, 64}, {48, 64}, {80, 80}, {128, 64}, {54, 96}, {120, 90}};
  const char* days[] = {"2024:06:02", "2024:06:02", "2024:06:09", "2024:06:21", "2024:05:30"};
  int photos = 0;
  for (int i = 0; i < 31; ++i) {
    const std::string path = media + "/p" + std::to_string(i) + ".jpg";
    ASSERT_TRUE(testutil::MakeJpeg(path, sizes[i % 6][0], sizes[i % 6][1]));
    char when[64];
    // The hour stays within 8 to 17 and the minute is i, at most 30, so each time is valid and no
    // two photos share one.
    std::snprintf(when, sizeof(when), "set Exif.Photo.DateTimeOriginal %s %02d:%02d:00", days[i % 5], 8 + i % 10, i);
    ASSERT_TRUE(testutil::SetExif(path, {when}));
    ++photos;
  }
  testutil::RunResult a = testutil::Run({"/usr/bin/ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
                                         "sine=frequency=440:duration=1", media + "/song.mp3"});
  ASSERT_EQ(a.exit_code, 0) << a.err;
  // A sound carries no date of its own: it is catalogued at its file's time.
  ASSERT_EQ(testutil::Run({"touch", "-d", "2024-06-21 20:00:00", media + "/song.mp3"}).exit_code, 0);

  const std::string shots = testutil::BinaryDir() + "/tests/artefacts/webgallery-layout";
  // Screenshots of an earlier run would satisfy the checks at the end, so they go first.
  fs::remove_all(shots);
  // The last argument is the number of files to expect: 31 photos and the sound make 32.
  testutil::RunResult r = testutil::Run(
      {testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--", testutil::SourceDir() + "/tests/thriftservice/e2e_run.sh",
       stage, "/usr/bin/python3", testutil::SourceDir() + "/tests/webgallery/layout_browser.py", stage, media, shots,
       testutil::BinaryDir() + "/client/vlctl", std::to_string(photos + 1)});
  // A failure here does not end the test, so the script's output is still printed and the missing
  // screenshots are still named.
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << "\n--- service (tail) ---\n"
                            << testutil::Run({"tail", "-n", "30", stage + "/stderr"}).out
                            << testutil::Run({"tail", "-n", "30", stage + "/run.log"}).out;
  std::printf("%s", r.out.c_str());
  // Two sizes by four views make eight names, such as timeline-1400x900.png, which the script must
  // write exactly so.
  for (const char* size : {"1400x900", "360x780"}) {
    for (const char* view : {"timeline", "viewer", "labels", "import"}) {
      const std::string name = std::string(view) + "-" + size + ".png";
      EXPECT_TRUE(fs::exists(shots + "/" + name)) << name;
    }
  }
}

}  // namespace
