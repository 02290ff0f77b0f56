// vlctl against the whole service, staged and run inside a private network
// namespace: the script tests/client/vlctl_e2e.py runs each command and
// checks its output; here the catalogue is read afterwards and compared with
// what vlctl listed, and the service's console is checked for its ready line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "platform/sql/DB.h"
#include "support/MediaFixtures.h"
#include "support/ServiceStage.h"

namespace {

namespace fs = std::filesystem;

bool Photo(const std::string& path, int w, int h, const std::string& captured) {
  fs::create_directories(fs::path(path).parent_path());
  return testutil::MakeJpeg(path, w, h) && testutil::SetExif(path, {"set Exif.Photo.DateTimeOriginal " + captured});
}

// Keeps a file of the run beside the build's other test artefacts.
void KeepArtefact(const std::string& from, const std::string& name) {
  const std::string dir = testutil::BinaryDir() + "/tests/artefacts";
  fs::create_directories(dir);
  std::error_code ec;
  fs::copy_file(from, dir + "/" + name, fs::copy_options::overwrite_existing, ec);
}

TEST(VlctlEndToEndTest, ImportLookLabelSearchRecycleDeleteAndPair) {
  testutil::ServiceStage stage;
  const std::string media = stage.dir / "media";
  ASSERT_TRUE(Photo(media + "/a.jpg", 64, 48, "2021:12:24 10:00:00"));
  ASSERT_TRUE(Photo(media + "/late.jpg", 40, 30, "2021:12:24 23:30:00"));
  ASSERT_TRUE(Photo(media + "/sub/b.jpg", 48, 64, "2021:12:25 08:00:00"));
  fs::copy_file(media + "/a.jpg", media + "/sub/a copy.jpg");
  ASSERT_TRUE(testutil::MakeVideo(media + "/clip.mp4", 0.5, 64, 48));
  testutil::WriteFile(media + "/notes.txt", "not media\n");

  testutil::RunResult r = stage.Run({"/usr/bin/python3", testutil::SourceDir() + "/tests/client/vlctl_e2e.py",
                                     testutil::BinaryDir() + "/client/vlctl", stage.dir.path(), "full"});
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err << stage.Diagnostics();
  ASSERT_NE(r.out.find("scenario full passed"), std::string::npos) << r.out << r.err;
  KeepArtefact(stage.dir / "out/pair.svg", "vlctl-pair.svg");
  KeepArtefact(stage.dir / "out/pair.txt", "vlctl-pair.txt");

  // The console says once that the service is ready, with its ports, the gallery's address and its folders.
  const std::string console = testutil::ReadFile(stage.dir / "stdout");
  const std::string ready = "[INFO] ready: RPC on 127.0.0.1:19090, phones on port 1012, gallery "
                            "http://127.0.0.1:19091/; catalogue " +
                            stage.dir / "dat/file.dat" + ", thumbnails " + stage.dir / "thumbs" + ", uploads " +
                            stage.dir / "up";
  size_t at = console.find(ready);
  EXPECT_NE(at, std::string::npos) << console;
  EXPECT_EQ(console.find("ready:", at + ready.size()), std::string::npos) << console;

  // What vlctl listed last is what the catalogue holds.
  nlohmann::json listed = nlohmann::json::parse(testutil::ReadFile(stage.dir / "out/files-final.json"));
  nlohmann::json ids = nlohmann::json::parse(testutil::ReadFile(stage.dir / "out/ids.json"));
  std::unique_ptr<sql::DB> db;
  ASSERT_FALSE(testutil::OpenStagedCatalogue(stage.dir.path(), &db));
  struct Row {
    std::string name, md5, created;
    int64_t state = 0, size = 0;
  };
  std::map<int64_t, Row> rows;
  std::unique_ptr<sql::Stmt> q;
  ASSERT_FALSE(db->Prepare("SELECT FileId, FileName, FileMD5, CreateTime, FileState, FileSize FROM MediaFile", &q));
  ASSERT_FALSE(q->Query({}));
  while (q->Next()) rows[q->Int(0)] = Row{q->Text(1), q->Text(2), q->Text(3), q->Int(4), q->Int(5)};
  ASSERT_EQ(listed.size(), rows.size()) << listed.dump();
  for (const auto& f : listed) {
    const int64_t id = f["FileId"].get<int64_t>();
    ASSERT_EQ(rows.count(id), 1u) << id;
    const Row& row = rows[id];
    EXPECT_EQ(f["FileName"], row.name);
    EXPECT_EQ(f["FileMD5"], row.md5);
    EXPECT_EQ(f["CreateTime"], row.created);
    EXPECT_EQ(f["FileState"].get<int64_t>(), row.state);
    EXPECT_EQ(f["FileSize"].get<int64_t>(), row.size);
  }
  EXPECT_EQ(rows.count(ids["late"].get<int64_t>()), 0u) << "the deleted file is still catalogued";

  // "Trip" was given to a and b, then taken off b.
  std::set<int64_t> tagged;
  ASSERT_FALSE(db->Prepare("SELECT FileId FROM File2FileDetail WHERE FileDetailId IN "
                           "(SELECT FileDetailId FROM File2Label WHERE FileLabelId = 1)",
                           &q));
  ASSERT_FALSE(q->Query({}));
  while (q->Next()) tagged.insert(q->Int(0));
  EXPECT_EQ(tagged, (std::set<int64_t>{ids["a"].get<int64_t>()}));
}

}  // namespace
