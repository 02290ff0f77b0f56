// The folder watch as the gallery shows it, in a real browser: the whole
// service staged with a short settle time and a watch bound of one folder,
// headless Chromium driven by Selenium, both inside a private network
// namespace (watch_browser.py holds the checks). The screenshots are kept
// under the build tree in tests/artefacts/watch.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

TEST(WatchBrowserTest, CopiedPhotosAppearByThemselvesAndTheDialogTellsWhatIsWatched) {
  if (!fs::exists("/usr/bin/chromium") || !fs::exists("/usr/bin/chromedriver")) {
    GTEST_SKIP() << "chromium and chromium-driver are needed (scripts/install-deps.sh)";
  }
  testutil::TempDir dir;
  const std::string stage = dir / "stage";
  testutil::StageOptions options;
  options.metadata_library = true;
  ASSERT_TRUE(testutil::StageService(stage, options));
  // One watch for two folders: the sub-folder falls back to a look every
  // 1.2 s, which the dialog names.
  const std::string cfg = stage + "/conf/config.cfg";
  testutil::WriteFile(cfg, testutil::ReadFile(cfg) +
                               "WebAddress: 127.0.0.1:19091\nWatchSettleSeconds: 0.5\nWatchMaxWatches: 1\n"
                               "WatchRescanMinutes: 0.02\n");
  const std::string media = dir / "media";
  fs::create_directories(media + "/sub");
  ASSERT_TRUE(testutil::MakeJpeg(media + "/first.jpg", 64, 48));
  ASSERT_TRUE(testutil::MakeJpeg(dir / "copied.jpg", 72, 40));
  ASSERT_TRUE(testutil::MakeJpeg(dir / "below.jpg", 40, 72));
  ASSERT_TRUE(testutil::MakeJpeg(dir / "third.jpg", 56, 56));
  const std::string shots = testutil::BinaryDir() + "/tests/artefacts/watch";
  fs::remove_all(shots);
  fs::create_directories(shots);
  testutil::RunResult r =
      testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--",
                     testutil::SourceDir() + "/tests/thriftservice/e2e_run.sh", stage, "/usr/bin/python3",
                     testutil::SourceDir() + "/tests/webgallery/watch_browser.py", media, dir.path(), shots});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << "\n--- service log (tail) ---\n"
                            << testutil::Run({"tail", "-n", "60", stage + "/run.log"}).out;
  for (const char* name : {"watch-dialog.png", "watch-grid.png"}) {
    EXPECT_TRUE(fs::exists(shots + "/" + name)) << name;
  }
}

}  // namespace
