// The gallery's import with its reread option, in a real browser: the whole
// service staged, headless Chromium driven by Selenium, both inside a private
// network namespace (reread_browser.py holds the checks). Between a first
// import and the reread the test dates the rows by the files' times, as an
// older import left them. The screenshots are kept under the build tree in
// tests/artefacts/reread.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sql/DB.h"
#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

TEST(RereadBrowserTest, TheImportFormMendsDatesAndTheViewerTellsTheirSource) {
  if (!fs::exists("/usr/bin/chromium") || !fs::exists("/usr/bin/chromedriver")) {
    GTEST_SKIP() << "chromium and chromium-driver are needed (scripts/install-deps.sh)";
  }
  testutil::TempDir dir;
  const std::string stage = dir / "stage";
  testutil::StageOptions options;
  options.metadata_library = true;
  ASSERT_TRUE(testutil::StageService(stage, options));
  testutil::WriteFile(stage + "/conf/config.cfg", "\n[Main]\nThumbRootPath: " + stage + "/thumbs\nUploadPath: " +
                                                      stage + "/up\nWebAddress: 127.0.0.1:19091\n");
  const std::string media = dir / "media";
  fs::create_directories(media);
  int width = 64;  // a size each: two contents
  for (const char* name : {"beach.jpg", "byhand.jpg"}) {
    ASSERT_TRUE(testutil::MakeJpeg(media + "/" + name, width++, 48));
    ASSERT_TRUE(testutil::SetExif(media + "/" + name,
                                  {"set Exif.Photo.DateTimeOriginal Ascii 2010:01:02 03:04:05",
                                   "set Exif.GPSInfo.GPSLatitude 43/1 46/1 12/1", "set Exif.GPSInfo.GPSLatitudeRef N",
                                   "set Exif.GPSInfo.GPSLongitude 11/1 15/1 0/1",
                                   "set Exif.GPSInfo.GPSLongitudeRef E"}));
  }
  const std::string shots = testutil::BinaryDir() + "/tests/artefacts/reread";
  fs::remove_all(shots);
  fs::create_directories(shots);
  auto run = [&](const char* mode) {
    return testutil::Run({testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--",
                          testutil::SourceDir() + "/tests/thriftservice/e2e_run.sh", stage, "/usr/bin/python3",
                          testutil::SourceDir() + "/tests/webgallery/reread_browser.py", stage, media, shots, mode});
  };
  testutil::RunResult r = run("first");
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  {
    std::unique_ptr<sql::DB> db;
    ASSERT_FALSE(testutil::OpenStagedCatalogue(stage, &db));
    ASSERT_FALSE(db->Exec("UPDATE MediaFile SET CreateTime=ModifyTime, Isinvalid=0, Lat=0, Long=0", {}));
    ASSERT_FALSE(db->Exec("UPDATE MediaFile SET CreateTime='2012-05-05 10:00:00' WHERE FileName='byhand.jpg'", {}));
  }
  r = run("reread");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << "\n--- service log (tail) ---\n"
                            << testutil::Run({"tail", "-n", "60", stage + "/run.log"}).out;
  for (const char* name : {"reread-form.png", "reread-summary.png", "reread-viewer.png"}) {
    EXPECT_TRUE(fs::exists(shots + "/" + name)) << name;
  }
}

}  // namespace
