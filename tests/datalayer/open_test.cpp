// Opening the catalogue: refused files, keys, the caches and counters, the
// file-type lookup and the not-open answers after a failed open.
#include <gtest/gtest.h>

#include <functional>

#include "datalayer/database.h"
#include "datalayer/passphrase.h"
#include "platform/sql/Conn.h"
#include "support/CatalogueFixture.h"
#include "support/LogCapture.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

using datalayer::FileTypeMatch;
using datalayer::VelmoraDB;
using testutil::CatalogueFixture;

// Every cache reader answers empty and every statement operation answers the
// not-open error.
void ExpectNotOpen(VelmoraDB& db) {
  EXPECT_FALSE(datalayer::VelmoraDBTestPeer::IsOpen(db));
  FileTypeMatch m;
  // An Error is true when it carries a failure, so EXPECT_TRUE here expects the lookup to fail,
  // and m must then read as unknown.
  EXPECT_TRUE(db.GetFileType("a.jpg", &m));
  EXPECT_EQ(m.FileAttr, datalayer::FileAttr::kUnknown);
  // The start value is not 0, so the check below passes only if IsRootPathExist itself writes 0
  // when it finds nothing.
  int64_t id = 7;
  EXPECT_FALSE(db.IsRootPathExist("/r", "/t", &id));
  EXPECT_EQ(id, 0);
  EXPECT_TRUE(db.GetFileRootPaths().empty());
  EXPECT_TRUE(db.GetFileTypes().empty());
  // Both strings start non-empty, so their concatenation is empty only if the lookup cleared each
  // of them.
  std::string root = "x", thumb = "y";
  datalayer::VelmoraDBTestPeer::RootPathById(db, 1, &root, &thumb);
  EXPECT_EQ(root + thumb, "");
  const std::string notOpen = datalayer::VelmoraDBTestPeer::NotOpenError().message();
  EXPECT_EQ(db.SaveFileRootPath("/r", "/t", &id).message(), notOpen);
  std::vector<datalayer::FileLabel> labels;
  EXPECT_EQ(db.GetFileLabels(&labels).message(), notOpen);
  EXPECT_TRUE(labels.empty());
  datalayer::FileLabel label;
  label.LabelName = "x";
  EXPECT_EQ(db.AddFileLabel(label, &id).message(), notOpen);
  EXPECT_EQ(id, 0);
  std::vector<int32_t> ids;
  EXPECT_EQ(db.SearchFiles("", "9", {}, &ids).message(), notOpen);
  EXPECT_EQ(db.SaveFileLabelRelate(1, 1, 1).message(), notOpen);
  EXPECT_EQ(db.Refesh().message(), notOpen);
}

TEST(OpenTest, FreshCatalogueOpensWithItsRowsAndFirstIds) {
  CatalogueFixture fx;
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  EXPECT_TRUE(datalayer::VelmoraDBTestPeer::IsOpen(db));
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::DBPath(db), fx.path());
  // Each counter is one past the highest label id of its own range. Label 0 gives 1 and label
  // 200000000 gives 200000001. The rows 100000000 and 200100000 must not count here, or the
  // results would be 100000001 and 200100001.
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::MaxLabelId(db), 1);
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::MaxLabelIdForDevice(db), 200000001);
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(db).size(), 4u);
  // Together with the size check above, this shows that a new catalogue holds these four labels
  // and no others.
  for (int64_t id : {0, 100000000, 200000000, 200100000}) EXPECT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(db).count(id), 1u) << id;
  EXPECT_TRUE(datalayer::VelmoraDBTestPeer::RootPaths(db).empty());
  auto types = db.GetFileTypes();
  EXPECT_EQ(types.size(), 37u);
  EXPECT_EQ(types.at(2).FileExName, "jpg");
  EXPECT_EQ(types.at(107).FileExName, "mov");
  EXPECT_EQ(types.at(113).FileExName, "mp4");
  EXPECT_EQ(types.at(113).FileAttr, datalayer::FileAttr::kVideo);
  for (const auto& [id, t] : types) {
    EXPECT_EQ(t.FileCount, 0);
    EXPECT_EQ(t.FileChangeType, 0) << t.FileExName;
  }
  // The second Init must return an error even though the path is good and the first one succeeded.
  EXPECT_TRUE(db.Init(fx.path()));  // opened once only
}

TEST(OpenTest, CountersFollowTheStoredLabelsAndTheLabelCacheCountsFiles) {
  CatalogueFixture fx;
  // The stored ids end at 7 and 200000003, so the counters must come out as 8 and 200000004. With
  // the four labels of a new catalogue the cache holds 4 + 7 + 3 = 14.
  for (int id = 1; id <= 7; ++id) fx.AddLabel(id, 0, 0, "u" + std::to_string(id));
  for (int id = 200000001; id <= 200000003; ++id) fx.AddLabel(id, 200000000, 16, "d", "uuid");
  // Each file counts under one of the three labels checked below: f1 under label 3 through its
  // link, the second under 100000000 because it has no link, and the third, added with 2 as second
  // argument, under 200100000 and not among the unlabelled.
  int64_t f1 = fx.AddFile("2018-01-05 10:00:00");
  fx.AddFile("2018-03-07 10:00:00");
  fx.AddFile("2017-02-01 10:00:00", 2);
  fx.Link(3, f1);
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::MaxLabelId(db), 8);
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::MaxLabelIdForDevice(db), 200000004);
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(db).size(), 14u);
  const auto three = datalayer::VelmoraDBTestPeer::FileLabels(db).at(3);
  EXPECT_EQ(three.FileCount, 1);
  // Label dates keep only the day, so 2018-01-05 10:00:00 is cached as 2018-01-05.
  EXPECT_EQ(three.BeginDate, "2018-01-05");
  const auto unlabelled = datalayer::VelmoraDBTestPeer::FileLabels(db).at(100000000);
  EXPECT_EQ(unlabelled.FileCount, 1);
  EXPECT_EQ(unlabelled.EndDate, "2018-03-07");
  const auto bin = datalayer::VelmoraDBTestPeer::FileLabels(db).at(200100000);
  EXPECT_EQ(bin.FileCount, 1);
  EXPECT_EQ(bin.BeginDate, "2017-02-01");
  EXPECT_EQ(three.LabelCount + three.FirstFileId, 0);
}

TEST(OpenTest, RefusedFilesAreLeftAsTheyWere) {
  testutil::TempDir dir;
  std::string plain = dir / "plain.dat";
  {
    // The block ends the life of conn before the loop below reads plain.dat and passes it to Init,
    // so the two never have the file in use together.
    sql::ConnOptions o;
    o.path = plain;
    o.create = true;  // no passphrase: a plain SQLite file
    std::unique_ptr<sql::Conn> conn;
    ASSERT_FALSE(sql::Conn::Open(o, &conn));
    ASSERT_FALSE(conn->ExecText("CREATE TABLE FileType(x); CREATE TABLE FileLabel(y);"));
  }
  // A plain SQLite file starts with a 16-byte header, and 15 bytes is one too few to hold it.
  testutil::WriteFile(dir / "short.dat", std::string(15, 'q'));
  testutil::WriteFile(dir / "empty.dat", "");
  // Writing a file inside it makes "folder" a directory, so the loop also tries a path that exists
  // but is no file.
  testutil::WriteFile(dir / "folder/inside", "");
  for (const std::string name : {"missing.dat", "short.dat", "empty.dat", "plain.dat", "folder"}) {
    std::string path = dir / name;
    // The marker stands for a path that does not exist. If Init created missing.dat, the second
    // reading would give its content instead of the marker and the comparison would fail.
    std::string before = testutil::Exists(path) ? testutil::ReadFile(path) : "<none>";
    VelmoraDB db;
    Error err = db.Init(path);
    EXPECT_EQ(err.message(), "不是正确的数据库!") << name;
    EXPECT_EQ(testutil::Exists(path) ? testutil::ReadFile(path) : "<none>", before) << name;
    // SQLite names its rollback journal after the database with this suffix, so a leftover one
    // would show that the engine had begun to write.
    EXPECT_FALSE(testutil::Exists(path + "-journal")) << name;
    ExpectNotOpen(db);
  }
}

// After a failed open every statement operation of the labels, links and
// root paths answers the not-open error at once: nothing runs, nothing is
// logged, results stay empty.
TEST(OpenTest, EveryLabelLinkAndRootPathOperationAnswersNotOpen) {
  testutil::TempDir dir;
  VelmoraDB db;
  ASSERT_TRUE(db.Init(dir / "missing.dat"));
  datalayer::FileLabel label;
  label.FileLabelId = 5;
  label.LabelName = "x";
  // The outputs start with values that are not their empty state: id 5 and name "x" in out, one
  // element in each vector, 9 in n and true in flag. The checks after the loop can then tell a
  // cleared output from an untouched one.
  datalayer::FileLabel out = label;
  std::vector<datalayer::FileLabel> labels(1);
  std::vector<int32_t> ids(1);
  int64_t n = 9;
  bool flag = true;
  // Capturing starts only after Init, so whatever the failed open logs is not held against the
  // operations below.
  testutil::LogCapture log;
  // The lambdas capture by reference and share the same few outputs, so the checks after the loop
  // see what the whole run left in them. The name beside each lambda is there to tell which
  // operation failed.
  const std::vector<std::pair<const char*, std::function<Error()>>> ops = {
      {"UpdateFileRootPath", [&] { return db.UpdateFileRootPath(1, "/r", "/t"); }},
      {"DeleteFileRootPath", [&] { return db.DeleteFileRootPath(1); }},
      {"GetLabelOfFileIds", [&] { return db.GetLabelOfFileIds(5, "", 0, &ids); }},
      {"GetLabelOfFirstFileId", [&] { return db.GetLabelOfFirstFileId(5, "", 0, &n); }},
      {"GetVirtualLabelOfFileIds",
       [&] { return db.GetVirtualLabelOfFileIds(100000001, "2018-01", 32, 100000000, &ids); }},
      {"GetVirtualLabelOfFirstFileId",
       [&] { return db.GetVirtualLabelOfFirstFileId(100000001, "2018-01", 32, 100000000, &n); }},
      {"AddDeviceLabel", [&] { return db.AddDeviceLabel(label, &n); }},
      {"GetFileLabelByNameAndUUID", [&] { return db.GetFileLabelByNameAndUUID("x", "", &out); }},
      {"UpdateFileLabel", [&] { return db.UpdateFileLabel(label); }},
      {"UpdateFileLabelKeepUUID", [&] { return db.UpdateFileLabelKeepUUID(label); }},
      {"DeleteFileLabel", [&] { return db.DeleteFileLabel(5); }},
      {"GetFileLabelbyName", [&] { return db.GetFileLabelbyName("x", &n); }},
      {"GetFileLabelbyId", [&] { return db.GetFileLabelbyId(5, &out, &flag); }},
      {"DeleteDeviceNameLabel", [&] { return db.DeleteDeviceNameLabel(5); }},
      {"InsertFileLableInfo",
       [&] {
         return db.InsertFileLableInfo({.FileLabelId = 5, .FFileLabel = 0, .LabelAttr = 0, .LabelType = 0,
                                        .LabelName = "x", .LabelDetail = ""});
       }},
      {"GetFileOfLabels", [&] { return db.GetFileOfLabels(1, &labels); }},
      {"GetFileOfLabelIds", [&] { return db.GetFileOfLabelIds(1, &ids); }},
      {"IsFileRelatedLabel", [&] { return db.IsFileRelatedLabel(1, 5, &flag); }},
      {"DeleteFileLabelRelate", [&] { return db.DeleteFileLabelRelate(1, 1, 5); }},
      {"SaveFileLabelRelates", [&] { return db.SaveFileLabelRelates(1, 1, {5, 6}); }},
  };
  for (const auto& [name, op] : ops) {
    EXPECT_EQ(op().message(), datalayer::VelmoraDBTestPeer::NotOpenError().message()) << name;
  }
  EXPECT_TRUE(log.Records().empty());
  EXPECT_EQ(n, 0);
  EXPECT_FALSE(flag);
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(labels.empty());
  EXPECT_EQ(out.FileLabelId, 0);
  EXPECT_EQ(out.LabelName, "");
}

TEST(OpenTest, FileOfAnotherKeyOrNoCatalogueFailsWithTheEngineMessage) {
  testutil::TempDir dir;
  // Made with another key (through a key file) and with another page size.
  testutil::WriteFile(dir / "other/conf/catalogue.key", std::string(64, 'B'));
  // Create takes the key base as its second argument, so this catalogue is made with the key of 64
  // B's written above. The loop below sets no key base and therefore tries it with a different
  // key.
  std::string otherKey = dir / "otherkey.dat";
  ASSERT_FALSE(CatalogueFixture::Create(otherKey, dir / "other"));
  std::string otherPage = dir / "otherpage.dat";
  {
    sql::ConnOptions o;
    o.path = otherPage;
    // The passphrase is the default one, so the page size is all that keeps this file from being
    // decrypted.
    o.passphrase = datalayer::DefaultPassphrase();
    o.cipher_page_size = 1024;
    o.create = true;
    std::unique_ptr<sql::Conn> conn;
    ASSERT_FALSE(sql::Conn::Open(o, &conn));
    ASSERT_FALSE(conn->ExecText("CREATE TABLE FileType(x);"));
  }
  // Unlike short.dat in the test above, this file is long enough to get past the early refusal, so
  // its error comes from the engine.
  testutil::WriteFile(dir / "noise.dat", std::string(4096, 'n'));
  for (const std::string name : {"otherkey.dat", "otherpage.dat", "noise.dat"}) {
    VelmoraDB db;
    // A wrong key, a wrong page size and plain noise all decrypt to something that is no database,
    // so the engine has the same message for the three.
    EXPECT_EQ(db.Init(dir / name).message(), "file is encrypted or is not a database") << name;
    ExpectNotOpen(db);
  }
  // The same file opens with the key that made it.
  VelmoraDB db;
  // The key base must be set before Init, which reads conf/catalogue.key below it.
  db.SetKeyBase(dir / "other");
  EXPECT_FALSE(db.Init(otherKey));
}

TEST(OpenTest, MalformedKeyFileFailsTheOpeningWithoutFallingBack) {
  CatalogueFixture fx;
  testutil::TempDir base;
  // Dropping the first character leaves the key one digit short. The catalogue itself was made
  // with the default key, so a silent fallback to that key would open it and the test would
  // notice.
  testutil::WriteFile(base / "conf/catalogue.key", datalayer::DefaultPassphrase().substr(1) + "\n");
  VelmoraDB db;
  db.SetKeyBase(base.path());
  Error err = db.Init(fx.path());
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("catalogue.key"), std::string::npos);
  // The message may name the key file but must not quote it: these are the first 20 characters of
  // the text written there.
  EXPECT_EQ(err.message().find(datalayer::DefaultPassphrase().substr(1, 20)), std::string::npos);
  ExpectNotOpen(db);
}

TEST(OpenTest, MissingTablesFailOrLeaveTheRootPathCacheEmpty) {
  {
    CatalogueFixture fx;
    // The opening tolerates a catalogue without FileLoadPath, and the root path cache just stays
    // empty.
    ASSERT_FALSE(fx.Exec("INSERT INTO FileLoadPath(RFilePath) VALUES ('/x'); DROP TABLE FileLoadPath;"));
    VelmoraDB db;
    ASSERT_FALSE(db.Init(fx.path()));
    EXPECT_TRUE(db.GetFileRootPaths().empty());
    int64_t id = 9;
    // The catalogue is open here, so the save reaches the engine and fails with its message, not
    // with the not-open error. A failed save must also reset id from 9 to 0 and add nothing to the
    // cache.
    EXPECT_EQ(db.SaveFileRootPath("/r", "/t", &id).message(), "no such table: FileLoadPath");
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(db.GetFileRootPaths().empty());
  }
  // These two tables are required: without either one Init fails with the engine's message and the
  // catalogue ends up closed, as after any other failed open.
  for (const char* table : {"FileType", "FileLabel"}) {
    CatalogueFixture fx;
    ASSERT_FALSE(fx.Exec(std::string("DROP TABLE ") + table));
    VelmoraDB db;
    EXPECT_EQ(db.Init(fx.path()).message(), std::string("no such table: ") + table);
    ExpectNotOpen(db);
  }
}

TEST(OpenTest, FileTypeByExtension) {
  CatalogueFixture fx;
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  // The extension is what follows the last dot, compared without regard to case: "/p/a.b/clip.Mp4"
  // gives mp4, while "a.jpg.bak" gives bak and finds nothing. A name without a dot has no
  // extension, even if it reads "jpg". A miss answers id 0 and 100 for both attr and kind.
  struct Case {
    const char* name;
    int64_t id;
    int64_t attr;
    int64_t kind;
  } cases[] = {
      {"IMG_0001.JPG", 2, 1, 1},   {"/p/a.b/clip.Mp4", 113, 2, 3}, {"x.cr2", 21, 1, 2},
      {"song.flac", 204, 4, 4},    {"jpg", 0, 100, 100},           {"photojpg", 0, 100, 100},
      {"notes.txt", 0, 100, 100},  {"a.jpg.bak", 0, 100, 100},     {"", 0, 100, 100},
      {"\xC3\x89T\xC3\x89.MO\xE2\x84\xAA", 0, 100, 100},  // "ÉTÉ.MOK" with a Kelvin sign
      {"video.M\xE2\x84\xAAV", 102, 2, 3},                   // the Kelvin sign lower-cases to "k"
      {"\xFF\xFE.PNG", 4, 1, 1},                              // bytes that are not UTF-8 stay
  };
  for (const Case& c : cases) {
    FileTypeMatch m;
    Error err = db.GetFileType(c.name, &m);
    EXPECT_EQ(m.FileTypeId, c.id) << c.name;
    EXPECT_EQ(datalayer::ToInt(m.FileAttr), c.attr) << c.name;
    EXPECT_EQ(datalayer::ToInt(m.FileType), c.kind) << c.name;
    if (c.id == 0) {
      EXPECT_EQ(err.message(), "file type not find in list") << c.name;
    } else {
      EXPECT_FALSE(err) << c.name;
      // Of the types tried here, only the one with attr 4, flac, has no thumbnail flag.
      EXPECT_EQ(m.FileThumb, c.attr == 4 ? 0 : 1) << c.name;
    }
  }
}

TEST(OpenTest, RefeshReloadsRowsChangedBehindTheCaches) {
  CatalogueFixture fx;
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  // These rows are written through the fixture and not through db, so the caches of db do not
  // learn of them.
  ASSERT_FALSE(fx.Exec(
      "INSERT INTO FileType(FileTypeId, FileAttr, FileType, FileThumb, FileExName) VALUES (300, 1, 1, 1, 'jxl');"
      "INSERT INTO FileLoadPath(RFilePath, RThumbnailPath) VALUES ('/media', '/thumbs');"
      "INSERT INTO FileLabel(FileLabelId, LabelName) VALUES (5, 'five');"));
  FileTypeMatch m;
  // The row is in the table by now, but the lookup answers from the cache and must still miss it.
  EXPECT_TRUE(db.GetFileType("a.jxl", &m));
  ASSERT_FALSE(db.Refesh());
  EXPECT_FALSE(db.GetFileType("a.jxl", &m));
  EXPECT_EQ(m.FileTypeId, 300);
  int64_t id = 0;
  EXPECT_TRUE(db.IsRootPathExist("/media", "/thumbs", &id));
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(db).at(5).LabelName, "five");
  // Label 5 is now cached, yet the counter stays at 1; a recomputed one would be 6.
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::MaxLabelId(db), 1);  // the counters are not recomputed
}

}  // namespace
