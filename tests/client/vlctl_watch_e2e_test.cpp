// The watched folders against the whole service, staged and run inside a
// private network namespace: tests/client/vlctl_watch_e2e.py copies photos
// into an imported folder and checks with vlctl what became of them.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

TEST(VlctlWatchEndToEndTest, CopiedPhotoIsCataloguedByItselfAndTheImportSeesNothing) {
  testutil::ServiceStage stage;
  const std::string media = stage.dir / "media";
  fs::create_directories(media);
  ASSERT_TRUE(testutil::MakeJpeg(media + "/a.jpg", 64, 48));
  ASSERT_TRUE(testutil::MakeJpeg(media + "/b.jpg", 48, 64));
  fs::copy_file(media + "/a.jpg", media + "/a copy.jpg");  // a duplicate, for the report
  ASSERT_TRUE(testutil::MakeJpeg(stage.dir / "new.jpg", 72, 40));
  ASSERT_TRUE(testutil::MakeJpeg(stage.dir / "sentinel.jpg", 40, 72));
  // A short settle time; the rest as the service has it.
  const std::string cfg = stage.dir / "conf/config.cfg";
  testutil::WriteFile(cfg, testutil::ReadFile(cfg) + "WatchSettleSeconds: 0.5\n");

  testutil::RunResult r = stage.Run({"/usr/bin/python3", testutil::SourceDir() + "/tests/client/vlctl_watch_e2e.py",
                                     testutil::BinaryDir() + "/client/vlctl", stage.dir.path()});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << stage.Diagnostics();
  ASSERT_NE(r.out.find("watch scenario passed"), std::string::npos) << r.out << r.err;
}

}  // namespace
