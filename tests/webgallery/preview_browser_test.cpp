// Photos the browser cannot decode, in the viewer of a real browser: the
// whole service staged, headless Chromium driven by Selenium, both inside a
// private network namespace (preview_browser.py holds the checks). The
// stage's converter is the real one behind a wrapper that notes each run
// (and fails preview runs while the file "fail-previews" exists). The
// screenshots are kept under the build tree in tests/artefacts/preview.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

TEST(PreviewBrowserTest, HeicTiffAndRawShowUprightAtTheirSizeAndABrokenPhotoSaysWhy) {
  if (!fs::exists("/usr/bin/chromium") || !fs::exists("/usr/bin/chromedriver")) {
    GTEST_SKIP() << "chromium and chromium-driver are needed (scripts/install-deps.sh)";
  }
  testutil::TempDir dir;
  const std::string stage = dir / "stage";
  const std::string wrapper = dir / "convert";
  testutil::WriteFile(wrapper, "#!/bin/sh\necho run >> '" + stage + "/converter-runs'\n"
                               "for a; do [ \"$a\" = -quality ] && [ -e '" + stage + "/fail-previews' ] && exit 1; done\n"
                               "exec /usr/bin/convert \"$@\"\n");
  chmod(wrapper.c_str(), 0755);
  testutil::StageOptions options;
  options.metadata_library = true;
  options.convert = wrapper;
  ASSERT_TRUE(testutil::StageService(stage, options));
  testutil::WriteFile(stage + "/conf/config.cfg", "\n[Main]\nThumbRootPath: " + stage + "/thumbs\nUploadPath: " +
                                                      stage + "/up\nWebAddress: 127.0.0.1:19091\n");
  const std::string media = dir / "media", work = dir / "work";
  fs::create_directories(media);
  fs::create_directories(work);
  // Each photo is stored turned, as a camera stores it, with what turns it back.
  ASSERT_TRUE(testutil::MakeMarkedPicture(work + "/phone.png", 640, 480, "90"));
  ASSERT_TRUE(testutil::MakeHeicWithRotation(work + "/phone.png", media + "/phone.heic", 1));
  ASSERT_TRUE(testutil::MakeMarkedPicture(work + "/scan.png", 500, 300, "-90"));
  ASSERT_EQ(testutil::Run({testutil::kConvert, work + "/scan.png", "-type", "TrueColor", "-depth", "16", "-orient",
                           "RightTop", media + "/scan.tif"}).exit_code, 0);
  ASSERT_TRUE(testutil::MakeMarkedPicture(work + "/preview.jpg", 400, 300, "-90"));
  ASSERT_TRUE(testutil::MakeDng(media + "/camera.dng", work + "/preview.jpg", 6));
  ASSERT_TRUE(testutil::MakeMarkedPicture(media + "/refused.tif", 300, 200));
  testutil::WriteFile(media + "/broken.heic", std::string(4000, 'z'));

  const std::string shots = testutil::BinaryDir() + "/tests/artefacts/preview";
  fs::remove_all(shots);
  fs::create_directories(shots);
  testutil::RunResult r = testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--",
                                         testutil::SourceDir() + "/tests/thriftservice/e2e_run.sh", stage,
                                         "/usr/bin/python3", testutil::SourceDir() + "/tests/webgallery/preview_browser.py",
                                         stage, media, shots});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << "\n--- service log (tail) ---\n"
                            << testutil::Run({"tail", "-n", "60", stage + "/run.log"}).out;
  for (const char* name : {"preview-heic.png", "preview-tiff.png", "preview-dng.png", "preview-broken.png",
                           "preview-refused.png"}) {
    EXPECT_TRUE(fs::exists(shots + "/" + name)) << name;
  }
}

}  // namespace
