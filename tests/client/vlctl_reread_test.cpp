// vlctl import --reread as a person sees it on a terminal (tmux, inside the
// service's namespace), over a catalogue an earlier import left dated by the
// files' times: the summary counts what it mended, --json too, and vlctl
// show tells where each date came from. Screens and bytes are kept as
// artefacts.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

#include "platform/sql/DB.h"
#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"

namespace {

namespace fs = std::filesystem;

void KeepArtefacts(const std::string& from) {
  const std::string dir = testutil::BinaryDir() + "/tests/artefacts";
  fs::create_directories(dir);
  for (const auto& e : fs::directory_iterator(from)) {
    if (!e.is_regular_file()) continue;  // the tmux socket
    std::error_code ec;
    fs::copy_file(e.path(), dir + "/vlctl-reread-" + e.path().filename().string(),
                  fs::copy_options::overwrite_existing, ec);
  }
}

// The value of the row `key` of a record's screen, or "(none)".
std::string Row(const std::string& screen, const std::string& key) {
  size_t at = 0;
  while (at < screen.size()) {
    const size_t end = screen.find('\n', at);
    const std::string line = screen.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.compare(0, key.size() + 1, key + " ") == 0) {
      const size_t v = line.find_first_not_of(' ', key.size());
      return v == std::string::npos ? "" : line.substr(v);
    }
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "(none)";
}

std::string Text(sql::DB& db, const std::string& query) {
  std::unique_ptr<sql::Stmt> q;
  if (db.Prepare(query, &q) || q->Query({}) || !q->Next()) return "";
  return q->Text(0);
}

}  // namespace

TEST(VlctlRereadTest, MendsWhatAnEarlierImportDatedByTheFilesTimesAndSaysSo) {
  testutil::ServiceStage stage;
  const std::string media = stage.dir / "media";
  fs::create_directories(media);
  int width = 40;  // a size each: two contents
  for (const char* name : {"beach.jpg", "byhand.jpg"}) {
    ASSERT_TRUE(testutil::MakeJpeg(media + "/" + name, width++, 30));
    ASSERT_TRUE(testutil::SetExif(media + "/" + name,
                                  {"set Exif.Photo.DateTimeOriginal Ascii 2010:01:02 03:04:05",
                                   "set Exif.GPSInfo.GPSLatitude 35/1 39/1 0/1", "set Exif.GPSInfo.GPSLatitudeRef N",
                                   "set Exif.GPSInfo.GPSLongitude 139/1 42/1 0/1",
                                   "set Exif.GPSInfo.GPSLongitudeRef E"}));
  }
  const std::string script = testutil::SourceDir() + "/tests/client/vlctl_reread_tmux.sh";
  const std::string vlctl = testutil::BinaryDir() + "/client/vlctl";
  const std::string out = stage.dir / "out";
  testutil::RunResult r = stage.Run({script, vlctl, media, out, "first"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << stage.Diagnostics();

  // The rows as an import left them that did not read these dates and places:
  // the file's modification time, 0, 0; and one date a person set.
  std::string beachId;
  {
    std::unique_ptr<sql::DB> db;
    ASSERT_FALSE(testutil::OpenStagedCatalogue(stage.dir.path(), &db));
    ASSERT_EQ(Text(*db, "SELECT CreateTime FROM MediaFile WHERE FileName='beach.jpg'"), "2010-01-02 03:04:05");
    ASSERT_FALSE(db->Exec("UPDATE MediaFile SET CreateTime=ModifyTime, Isinvalid=0, Lat=0, Long=0", {}));
    ASSERT_FALSE(db->Exec("UPDATE MediaFile SET CreateTime='2012-05-05 10:00:00' WHERE FileName='byhand.jpg'", {}));
    beachId = Text(*db, "SELECT FileId FROM MediaFile WHERE FileName='beach.jpg'");
  }
  ASSERT_FALSE(beachId.empty());

  r = stage.Run({script, vlctl, media, out, "reread", beachId});
  KeepArtefacts(out);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << stage.Diagnostics();

  const std::string screen = testutil::ReadFile(out + "/reread.screen");
  EXPECT_NE(screen.find("Imported " + media), std::string::npos) << screen;
  EXPECT_NE(screen.find(": 2 of 2 files looked at (2 media, 0 unknown)\n  new: 0 photos, 0 videos, 0 audio files\n"
                        "  already catalogued: 2\n  dates mended: 1, places added: 2\n"),
            std::string::npos)
      << screen;
  EXPECT_NE(screen.find("EXIT=0"), std::string::npos) << screen;

  // A second reread finds nothing left; --json counts as the summary does.
  nlohmann::json again = nlohmann::json::parse(testutil::ReadFile(out + "/again.json"));
  EXPECT_EQ(again["ImportOutcome"]["Reread"], 1) << again.dump();
  EXPECT_EQ(again["ImportOutcome"]["DatesMended"], 0) << again.dump();
  EXPECT_EQ(again["ImportOutcome"]["PlacesAdded"], 0) << again.dump();
  EXPECT_EQ(again["ImportOutcome"]["AlreadyCatalogued"], 2) << again.dump();

  std::unique_ptr<sql::DB> db;
  ASSERT_FALSE(testutil::OpenStagedCatalogue(stage.dir.path(), &db));
  EXPECT_EQ(Text(*db, "SELECT CreateTime||'|'||Lat||'|'||Long FROM MediaFile WHERE FileName='beach.jpg'"),
            "2010-01-02 03:04:05|35650000|139700000");
  EXPECT_EQ(Text(*db, "SELECT CreateTime||'|'||Lat FROM MediaFile WHERE FileName='byhand.jpg'"),
            "2012-05-05 10:00:00|35650000");
  EXPECT_EQ(Text(*db, "SELECT FileId FROM MediaFile WHERE FileName='beach.jpg'"), beachId);

  const std::string show = testutil::ReadFile(out + "/show.screen");
  EXPECT_EQ(Row(show, "created"), "2010-01-02 03:04:05") << show;
  EXPECT_EQ(Row(show, "date from"), "photo") << show;
  EXPECT_EQ(Row(show, "place"), "35.65\u00B0 N, 139.70\u00B0 E") << show;
}
