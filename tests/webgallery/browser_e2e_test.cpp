// The web gallery end to end in a real browser: the whole service staged in
// a folder and Debian's headless Chromium driven by Selenium, both inside a
// private network namespace (browser_e2e.py holds the checks). Screenshots
// are kept under the build tree in tests/artefacts/webgallery.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/MediaFixtures.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

TEST(GalleryBrowserTest, ImportViewOrganiseAndPairThroughThePage) {
  if (!fs::exists("/usr/bin/chromium") || !fs::exists("/usr/bin/chromedriver") || !fs::exists("/usr/bin/zbarimg")) {
    GTEST_SKIP() << "chromium, chromium-driver and zbar-tools are needed (scripts/install-deps.sh)";
  }
  testutil::TempDir dir;
  const std::string stage = dir / "stage";
  fs::create_directories(stage + "/bin");
  fs::create_directories(stage + "/dat");
  fs::copy_file(testutil::BinaryDir() + "/src/VLService", stage + "/VLService");
  fs::copy_file(testutil::BinaryDir() + "/libexiv/libexiv.so", stage + "/libexiv.so");
  testutil::WriteFile(stage + "/conf/logs.xml",
                      "<logging>\n  <filter enabled=\"true\"><tag>file</tag><type>file</type>"
                      "<level>DEBUG</level><property name=\"filename\">run.log</property></filter>\n"
                      "</logging>\n");
  testutil::WriteFile(stage + "/conf/config.cfg", "\n[Main]\nThumbRootPath: " + stage + "/thumbs\nUploadPath: " + stage +
                                                      "/up\nWebAddress: 127.0.0.1:19091\n");
  // The converter waits while the file "hold" exists, so that the page is
  // tried while an import runs for as long as the test needs.
  testutil::WriteFile(stage + "/bin/convert.exe", "#!/bin/sh\nwhile [ -e '" + stage + "/hold' ]; do sleep 0.05; done\n"
                                                  "exec /usr/bin/convert \"$@\"\n");
  fs::permissions(stage + "/bin/convert.exe", fs::perms::owner_all);
  fs::create_symlink("/usr/bin/ffmpeg", stage + "/bin/ffmpeg.exe");
  fs::create_symlink("/usr/bin/ffprobe", stage + "/bin/ffprobe.exe");
  testutil::RunResult made = testutil::Run({testutil::BinaryDir() + "/tools/catalogue-create", stage + "/dat/file.dat"});
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;

  // Five photos in two months, an exact copy of one, a video the browser
  // plays (VP9 in MP4, a key frame a second) and one it cannot (Matroska).
  const std::string media = dir / "media";
  fs::create_directories(media + "/sub");
  struct Photo {
    const char* name;
    int w, h;
    const char* date;
  };
  for (const Photo& p : {Photo{"a.jpg", 64, 48, "2023:05:14 10:00:00"}, Photo{"b.jpg", 48, 64, "2023:05:20 11:00:00"},
                         Photo{"c.jpg", 80, 40, "2022:03:01 09:00:00"}, Photo{"d.jpg", 40, 40, "2022:03:09 12:00:00"},
                         Photo{"sub/e.jpg", 60, 45, "2022:03:15 13:30:00"}}) {
    const std::string path = media + "/" + p.name;
    ASSERT_TRUE(testutil::MakeJpeg(path, p.w, p.h));
    ASSERT_TRUE(testutil::SetExif(path, {std::string("set Exif.Photo.DateTimeOriginal ") + p.date}));
  }
  fs::copy_file(media + "/a.jpg", media + "/sub/copy-of-a.jpg");
  testutil::RunResult v = testutil::Run({"/usr/bin/ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i",
                                         "testsrc=duration=5:size=160x120:rate=10", "-c:v", "libvpx-vp9", "-b:v", "200k",
                                         "-deadline", "realtime", "-cpu-used", "8", "-g", "10", media + "/clip.mp4"});
  ASSERT_EQ(v.exit_code, 0) << v.err;
  ASSERT_TRUE(testutil::MakeVideo(media + "/old.mkv", 2, 160, 120));

  const std::string shots = testutil::BinaryDir() + "/tests/artefacts/webgallery";
  fs::remove_all(shots);
  testutil::RunResult r = testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--",
                                         testutil::SourceDir() + "/tests/thriftservice/e2e_run.sh", stage,
                                         "/usr/bin/python3", testutil::SourceDir() + "/tests/webgallery/browser_e2e.py",
                                         stage, media, shots, "8"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << "\n--- service log (tail) ---\n"
                            << testutil::Run({"tail", "-n", "60", stage + "/run.log"}).out;
  for (const char* name : {"import.png", "timeline.png", "viewer.png", "pairing.png", "wide.png", "duplicates.png", "narrow.png",
                           "search-words.png", "narrow-sidebar.png", "during-import.png"}) {
    EXPECT_TRUE(fs::exists(shots + "/" + name)) << name;
  }
}

}  // namespace
