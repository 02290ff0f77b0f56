// What the camera recorded, in the viewer of a real browser: the whole
// service staged, headless Chromium driven by Selenium, both inside a
// private network namespace (camera_browser.py holds the checks). The
// screenshots are kept under the build tree in tests/artefacts/camera.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

// The checks run in the Python script, so its exit code is the main verdict. This body only
// prepares the stage and three media files, then confirms that the screenshots exist.
TEST(CameraBrowserTest, HostileCameraTextsShowAsTextAndThePlaceIsALink) {
  if (!fs::exists("/usr/bin/chromium") || !fs::exists("/usr/bin/chromedriver")) {
    GTEST_SKIP() << "chromium and chromium-driver are needed (scripts/install-deps.sh)";
  }
  testutil::TempDir dir;
  const std::string stage = dir / "stage";
  testutil::StageOptions options;
  options.metadata_library = true;
  ASSERT_TRUE(testutil::StageService(stage, options));
  // Loopback belongs to the network namespace, so this fixed port cannot clash with a listener on
  // the host, and the browser must run in the same namespace to reach it.
  testutil::WriteFile(stage + "/conf/config.cfg", "\n[Main]\nThumbRootPath: " + stage + "/thumbs\nUploadPath: " +
                                                      stage + "/up\nWebAddress: 127.0.0.1:19091\n");
  const std::string media = dir / "media";
  fs::create_directories(media);
  ASSERT_TRUE(testutil::MakeJpeg(media + "/xss.jpg", 40, 30));
  // The two scripts would set window.pwned to different values, 1 or 2, which tells which field
  // ran as markup. The other characters are a terminal colour escape, a bell, a tab and a
  // right-to-left override.
  ASSERT_TRUE(testutil::SetExif(media + "/xss.jpg",
                                {"set Exif.Photo.DateTimeOriginal 2024:05:01 10:00:00",
                                 "set Exif.Image.Make Ascii <script>window.pwned=1</script>\x1b[31mRED\x07",
                                 "set Exif.Image.Model Ascii <img src=x onerror=window.pwned=2>",
                                 "set Exif.Photo.LensModel Ascii <b>bold</b>\tlens\u202Eevil"}));
  ASSERT_TRUE(testutil::MakeJpeg(media + "/camera.jpg", 64, 48));
  // Exif stores these numbers as fractions: 28/10 is f/2.8 and 350/10 is 35 mm. The latitude is 43
  // + 46/60 + 10.56/3600 = 43.7696 north, the longitude 11 + 15/60 + 14.4/3600 = 11.254 east.
  ASSERT_TRUE(testutil::SetExif(media + "/camera.jpg",
                                {"set Exif.Photo.DateTimeOriginal 2024:04:01 10:00:00",
                                 "set Exif.Image.Make NIKON CORPORATION", "set Exif.Image.Model NIKON D750",
                                 "set Exif.Photo.LensModel 24.0-70.0 mm f/2.8", "set Exif.Photo.ExposureTime 1/250",
                                 "set Exif.Photo.FNumber 28/10", "set Exif.Photo.ISOSpeedRatings 400",
                                 "set Exif.Photo.FocalLength 350/10", "set Exif.Image.Orientation 1",
                                 "set Exif.GPSInfo.GPSLatitude 43/1 46/1 1056/100", "set Exif.GPSInfo.GPSLatitudeRef N",
                                 "set Exif.GPSInfo.GPSLongitude 11/1 15/1 144/10", "set Exif.GPSInfo.GPSLongitudeRef E"}));
  ASSERT_TRUE(testutil::MakeVideo(media + "/clip.mp4", 2.5, 64, 48));

  const std::string shots = testutil::BinaryDir() + "/tests/artefacts/camera";
  // Pictures left by an earlier run would satisfy the existence checks at the end, so the folder
  // starts empty.
  fs::remove_all(shots);
  fs::create_directories(shots);
  testutil::RunResult r = testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--",
                                         testutil::SourceDir() + "/tests/thriftservice/e2e_run.sh", stage,
                                         "/usr/bin/python3", testutil::SourceDir() + "/tests/webgallery/camera_browser.py",
                                         stage, media, shots});
  // The log tail is read only on failure, because the streamed operands are not evaluated
  // otherwise. A failure here does not stop the test, so missing screenshots are reported too.
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << "\n--- service log (tail) ---\n"
                            << testutil::Run({"tail", "-n", "60", stage + "/run.log"}).out;
  for (const char* name : {"camera-xss.png", "camera-place.png", "camera-video.png"}) {
    EXPECT_TRUE(fs::exists(shots + "/" + name)) << name;
  }
}

}  // namespace
