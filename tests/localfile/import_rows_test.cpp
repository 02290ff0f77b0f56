// An import takes the rows of its root's unchanged files from one read of
// the root's rows, not from a lookup per file, and decides as the lookup
// would: a client's change of a row during the run, of its digest or of the
// root's folder, sends the file to the lookup, and the outcome is the one the
// lookup gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "datalayer/database.h"
#include "fileprocess_env.h"
#include "fileprocess_peer.h"
#include "support/LogCapture.h"
#include "util/md5.h"

namespace {

using importtest::ImportEnv;
using localfile::LoadProgress;
using Peer = localfile::ThumbProcessTestPeer;
namespace fs = std::filesystem;

std::string Body(char seed) {
  std::string s(4000, seed);
  s[0] = static_cast<char>(seed + 1);
  return s;
}

int64_t IdOf(ImportEnv& env, const std::string& name) {
  return env.cat.QueryInt("SELECT FileId FROM MediaFile WHERE FileName=?", {name});
}

struct RowCase {
  const char* name;
  // Made by a client while the second run stands at c.mp3, after the run has
  // read its root's rows at a.mp3.
  std::function<void(ImportEnv& env)> change;
  int64_t already, moved, added;  // the second run's outcome
  int64_t fromMemory, lookedUp;   // rows taken from the root's rows, lookups by digest
};

class RowTable : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowTable, OutcomeIsTheLookupsOne) {
  const RowCase& c = GetParam();
  ImportEnv env;
  for (const char* f : {"a", "b", "c"}) testutil::WriteFile(env.media + "/" + f + ".mp3", Body(f[0]));
  env.Run();
  ASSERT_EQ(env.tp.GetProgress().NewAudioFiles, 3);

  Peer::SetPathHook(env.tp, [&](localfile::LoadPass pass, const std::string& path) {
    if (pass == localfile::LoadPass::kImport && path == env.media + "/c.mp3") c.change(env);
  });
  testutil::LogCapture log;
  env.Run();
  const LoadProgress p = env.tp.GetProgress();
  EXPECT_EQ(p.AlreadyCatalogued, c.already) << c.name;
  EXPECT_EQ(p.MovedFiles, c.moved) << c.name;
  EXPECT_EQ(p.NewAudioFiles, c.added) << c.name;
  EXPECT_EQ(p.Duplicates, 0) << c.name;
  EXPECT_EQ(p.FailedFiles, 0) << c.name;
  const std::string counted = "catalogue rows by digest: " + std::to_string(c.fromMemory) +
                              " from the root's rows read at once, " + std::to_string(c.lookedUp) +
                              " looked up one by one";
  EXPECT_TRUE(log.Has(vlog::Level::INFO, counted)) << c.name << ": " << counted;
}

const RowCase kRowCases[] = {
    {"nothing changes", [](ImportEnv&) {}, 3, 0, 0, 3, 0},
    // The row now names another place, where no file is: the file here is
    // that content moved back. Its look names a row that disagrees now, so it
    // is read and looked up again.
    {"the row moved elsewhere by its digest",
     [](ImportEnv& env) {
       ASSERT_FALSE(env.db.UpdateFileInfo({.RootPathId = env.cat.QueryInt("SELECT FileLoadPathId FROM FileLoadPath"),
                                           .FilePath = "/gone/c.mp3",
                                           .ThumbnailPath = "",
                                           .FileName = "c.mp3",
                                           .ModifyTime = env.Col("ModifyTime", "c.mp3"),
                                           .FileMD5 = env.Col("FileMD5", "c.mp3")}));
     },
     2, 1, 0, 2, 2},
    // Every row's path is joined to the new folder, where no file is.
    {"the root's folder changed",
     [](ImportEnv& env) {
       ASSERT_FALSE(env.db.UpdateFileRootPath(env.cat.QueryInt("SELECT FileLoadPathId FROM FileLoadPath"),
                                              env.work / "elsewhere", env.thumbs));
     },
     2, 1, 0, 2, 2},
    {"the row recycled",
     [](ImportEnv& env) {
       int64_t changed = 0;
       ASSERT_FALSE(env.db.SetFilesRecycled({IdOf(env, "c.mp3")}, true, &changed));
     },
     3, 0, 0, 2, 1},
    {"the row's date set by its digest",
     [](ImportEnv& env) {
       ASSERT_FALSE(env.db.UpdateFileInfoCreateTime("2001-02-03 04:05:06", env.Col("FileMD5", "c.mp3")));
     },
     3, 0, 0, 2, 1},
    // A row added takes an id above the first row of its digest, which stays
    // the answer.
    {"a copy's row added elsewhere",
     [](ImportEnv& env) {
       datalayer::MediaFileRecord r;
       r.FileTypeId = env.cat.QueryInt("SELECT FileTypeId FROM MediaFile WHERE FileName='c.mp3'");
       r.RootPathId = env.cat.QueryInt("SELECT FileLoadPathId FROM FileLoadPath");
       r.FilePath = "/upload/c.mp3";
       r.FileName = "c.mp3";
       r.FileSize = 4000;
       r.FileMD5 = env.Col("FileMD5", "c.mp3");
       r.LabelId = -1;
       int64_t id = 0;
       ASSERT_FALSE(env.db.InsertFileInfo(r, &id));
     },
     3, 0, 0, 3, 0},
    // Deleted for good: the walk passes the file over, uncounted.
    {"the row deleted",
     [](ImportEnv& env) {
       datalayer::FileInfo gone;
       bool found = false;
       ASSERT_FALSE(env.db.DeleteFileInfo(IdOf(env, "c.mp3"), 0, &gone, &found));
     },
     2, 0, 0, 2, 0},
};

INSTANTIATE_TEST_SUITE_P(Changes, RowTable, ::testing::ValuesIn(kRowCases),
                         [](const ::testing::TestParamInfo<RowCase>& i) {
                           std::string n;
                           for (const char* p = i.param.name; *p != '\0'; ++p)
                             n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

// Files the rows cannot answer take the lookup: a copy of a catalogued file
// (its digest's row is at the other path), content the rows do not hold, and
// every file of a reread.
TEST(ImportRowsTest, FilesTheRowsCannotAnswerAreLookedUp) {
  ImportEnv env;
  testutil::WriteFile(env.media + "/a.mp3", Body('a'));
  testutil::WriteFile(env.media + "/b.mp3", Body('b'));
  env.Run();
  testutil::WriteFile(env.media + "/copy.mp3", Body('a'));
  testutil::WriteFile(env.media + "/new.mp3", Body('n'));
  {
    testutil::LogCapture log;
    env.Run();
    const LoadProgress p = env.tp.GetProgress();
    EXPECT_EQ(p.AlreadyCatalogued, 2);
    EXPECT_EQ(p.Duplicates, 1);
    EXPECT_EQ(p.NewAudioFiles, 1);
    EXPECT_TRUE(log.Has(vlog::Level::INFO,
                        "catalogue rows by digest: 2 from the root's rows read at once, 2 looked up one by one"));
  }
  testutil::LogCapture log;
  localfile::LoadOptions reread;
  reread.Reread = true;
  ASSERT_FALSE(env.tp.StartLoadFiles(1, env.media, "", reread));
  env.WaitIdle();
  EXPECT_EQ(env.tp.GetProgress().AlreadyCatalogued, 3);
  EXPECT_TRUE(log.Has(vlog::Level::INFO,
                      "catalogue rows by digest: 0 from the root's rows read at once, 4 looked up one by one"));
}

}  // namespace
