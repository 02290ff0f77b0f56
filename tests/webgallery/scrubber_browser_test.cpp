// The timeline's scrubber in a real browser at a desktop's and a phone's
// size: a catalogue of some 4,500 files over nine years (rows written
// straight into the staged catalogue, three thumbnails of their own shapes
// shared between them), clicked, dragged and stepped by keyboard, with the
// listing's requests counted and the viewer stepping across months. The
// screenshots are kept under the build tree in tests/artefacts/webgallery-scrubber
// (scrubber_browser.py holds the checks).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sql/DB.h"
#include "platform/sql/Tx.h"
#include "support/ServiceStage.h"
#include "support/TestUtil.h"

namespace {

namespace fs = std::filesystem;

// 12 to 52 files in each month of 2016 to 2024, `scale` times that when
// asked for; one month (2019-03) holds 1,200 times `scale`, more than a page
// of the month's reads.
int Populate(const std::string& stage, int scale) {
  std::unique_ptr<sql::DB> db;
  Error err = testutil::OpenStagedCatalogue(stage, &db);
  EXPECT_FALSE(err) << err.message();
  if (err) return 0;
  std::unique_ptr<sql::Tx> tx;
  err = db->Begin(true, &tx);
  EXPECT_FALSE(err) << err.message();
  if (err) return 0;
  std::unique_ptr<sql::Stmt> root, file, detail, link;
  EXPECT_FALSE(tx->Prepare("INSERT INTO FileLoadPath(ImportTime, RFilePath, RThumbnailPath) "
                           "VALUES ('2024-12-31 00:00:00',?,?)", &root));
  EXPECT_FALSE(root->Exec({stage + "/media", stage + "/thumbs"}));
  EXPECT_FALSE(tx->Prepare("INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, ImportTime, CreateTime, "
                           "ModifyTime, FileSize, FileMD5, FilePath, ThumbnailPath) "
                           "VALUES (2,1,?,'2024-12-31 00:00:00',?,?,123456,?,?,?)", &file));
  EXPECT_FALSE(tx->Prepare("INSERT INTO FileDetail(FileId, CreateTime, ModifyTime) "
                           "VALUES (?,'20240101000000','20240101000000')", &detail));
  EXPECT_FALSE(tx->Prepare("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", &link));
  int n = 0;
  for (int year = 2016; year <= 2024; ++year) {
    for (int month = 1; month <= 12; ++month) {
      const int count = scale * (year == 2019 && month == 3 ? 1200 : 12 + (year * 12 + month) * 7 % 41);
      for (int i = 0; i < count; ++i) {
        char when[32], name[64], md5[40];
        std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", year, month, 1 + i * 5 % 28, 8 + i % 12,
                      i / 12 % 60, i % 60);
        std::snprintf(name, sizeof name, "IMG_%04d%02d_%04d.jpg", year, month, i);
        std::snprintf(md5, sizeof md5, "%032X", n);
        sql::ExecResult res;
        EXPECT_FALSE(file->Exec({std::string(name), std::string(when), std::string(when), std::string(md5),
                                 "/" + std::string(name), "/t" + std::to_string(n % 3) + ".png"}, &res));
        // The original, for the viewer: one small photo linked under each
        // name, a copy of it for every 30,000 (a file takes so many links).
        const std::string base = stage + "/media/base" + std::to_string(n / 30000) + ".jpg";
        std::error_code ec;
        if (!fs::exists(base)) fs::copy_file(stage + "/media/base0.jpg", base, ec);
        fs::create_hard_link(base, stage + "/media/" + name, ec);
        EXPECT_FALSE(ec) << ec.message();
        const int64_t id = res.last_insert_id;
        EXPECT_FALSE(detail->Exec({id}, &res));
        EXPECT_FALSE(link->Exec({id, res.last_insert_id}));
        ++n;
      }
    }
  }
  root.reset();
  file.reset();
  detail.reset();
  link.reset();
  err = tx->Commit();
  EXPECT_FALSE(err) << err.message();
  return n;
}

TEST(GalleryScrubberBrowserTest, JumpsDragsAndKeysReadOnlyTheMonthsShown) {
  if (!fs::exists("/usr/bin/chromium") || !fs::exists("/usr/bin/chromedriver")) {
    GTEST_SKIP() << "chromium and chromium-driver are needed (scripts/install-deps.sh)";
  }
  testutil::TempDir dir;
  const std::string stage = dir / "stage";
  ASSERT_TRUE(testutil::StageService(stage));
  testutil::WriteFile(stage + "/conf/config.cfg", "\n[Main]\nThumbRootPath: " + stage + "/thumbs\nUploadPath: " +
                                                      stage + "/up\nWebAddress: 127.0.0.1:19091\n");
  fs::create_directories(stage + "/thumbs");
  fs::create_directories(stage + "/media");
  const char* shapes[][2] = {{"96x64", "#6f8fa8"}, {"48x64", "#a8846f"}, {"80x80", "#7fa86f"}};
  for (int i = 0; i < 3; ++i) {
    testutil::RunResult c = testutil::Run({"/usr/bin/convert", "-size", shapes[i][0], std::string("xc:") + shapes[i][1],
                                           stage + "/thumbs/t" + std::to_string(i) + ".png"});
    ASSERT_EQ(c.exit_code, 0) << c.err;
  }
  testutil::RunResult base = testutil::Run({"/usr/bin/convert", "-size", "96x64", "xc:#6f8fa8",
                                            stage + "/media/base0.jpg"});
  ASSERT_EQ(base.exit_code, 0) << base.err;
  // VL_SCRUBBER_SCALE=22 makes it some 100,000 files, for the jump's time
  // at that size (bench/README.md); the checks are the same.
  const char* scaleText = std::getenv("VL_SCRUBBER_SCALE");
  const int scale = scaleText != nullptr && std::atoi(scaleText) > 0 ? std::atoi(scaleText) : 1;
  const int files = Populate(stage, scale);
  ASSERT_GT(files, 4000);

  const std::string shots = testutil::BinaryDir() + "/tests/artefacts/webgallery-scrubber";
  fs::remove_all(shots);
  testutil::RunResult r = testutil::Run(
      {testutil::NetnsRun(), "--addr", "10.77.0.1/24", "--", testutil::SourceDir() + "/tests/thriftservice/e2e_run.sh",
       stage, "/usr/bin/python3", testutil::SourceDir() + "/tests/webgallery/scrubber_browser.py", shots,
       std::to_string(files)});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err << "\n--- service (tail) ---\n"
                            << testutil::Run({"tail", "-n", "30", stage + "/run.log"}).out;
  std::printf("%s", r.out.c_str());
  for (const char* size : {"1400x900", "360x780"}) {
    for (const char* view : {"scrubber-jump", "scrubber-drag"}) {
      const std::string name = std::string(view) + "-" + size + ".png";
      EXPECT_TRUE(fs::exists(shots + "/" + name)) << name;
    }
  }
}

}  // namespace
