// How operations fail: the logged texts, errors met while stepping through
// rows, failed existence checks, transactions undone whole, and the
// passphrase kept out of every log record.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "datalayer/database.h"
#include "datalayer/passphrase.h"
#include "platform/sql/Conn.h"
#include "platform/sql/Stmt.h"
#include "support/CatalogueFixture.h"
#include "support/LogCapture.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

using datalayer::FileLabel;
using datalayer::VelmoraDB;
using testutil::LogCapture;

// A value that makes the engine fail while evaluating one row.
const char kBoom[] = "abs(-9223372036854775807 - 1 + 0 * rowid)";

class FailureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fx_.AddLabel(5, 0, 0, "five");
    f1_ = fx_.AddFile("2018-01-01 00:00:00");
    f2_ = fx_.AddFile("2018-01-02 00:00:00");
    f3_ = fx_.AddFile("2018-01-03 00:00:00");
    for (int64_t f : {f1_, f2_, f3_}) fx_.Link(5, f);
    ASSERT_FALSE(db_.Init(fx_.path()));
    (void)db_.WaitForWordIndex(std::chrono::seconds(30));  // its own reads done before the test breaks tables
  }
  testutil::CatalogueFixture fx_;
  VelmoraDB db_;
  int64_t f1_, f2_, f3_;
};

TEST_F(FailureTest, EachOperationLogsItsOwnPrepareText) {
  ASSERT_FALSE(fx_.Exec("DROP TABLE File2Label"));
  VelmoraDB db_;  // opened after the change, so every statement fails to prepare
  ASSERT_FALSE(db_.Init(fx_.path()));
  (void)db_.WaitForWordIndex(std::chrono::seconds(30));  // its own reads done before the test breaks tables
  const std::string msg = "no such table: File2Label";
  std::vector<int32_t> ids;
  std::vector<FileLabel> labels;
  int64_t n = 0;
  bool linked = false;
  struct Case {
    const char* logged;
    std::function<Error()> run;
  } cases[] = {
      {"GetFileOfLabels", [&] { return db_.GetFileOfLabels(f1_, &labels); }},
      {"GetFileOfLabelIds", [&] { return db_.GetFileOfLabelIds(f1_, &ids); }},
      {"SearchFiles", [&] { return db_.SearchFiles("", "9", {5}, &ids); }},
      {"IsFileRelatedLabel", [&] { return db_.IsFileRelatedLabel(1, 5, &linked); }},
      {"IsFileRelatedLabel", [&] { return db_.SaveFileLabelRelate(f1_, 1, 6); }},
      {"IsFileRelatedLabel", [&] { return db_.DeleteFileLabelRelate(f1_, 1, 5); }},
      {"SaveFileLabelRelates", [&] { return db_.SaveFileLabelRelates(f1_, 1, {6}); }},
      {"GetLabelOfFileIds", [&] { return db_.GetLabelOfFileIds(5, "", 0, &ids); }},
      {"GetLabelOfFirstFileId", [&] { return db_.GetLabelOfFirstFileId(5, "", 0, &n); }},
      {"GetVirtualLabelOfFileIds", [&] { return db_.GetVirtualLabelOfFileIds(100000001, "2018-01", 32, 100000000, &ids); }},
      {"GetVirtualLabelOfFirstFileIdFrst", [&] { return db_.GetVirtualLabelOfFirstFileId(100000001, "2018-01", 32, 100000000, &n); }},
      {"DeleteFileLabel", [&] { return db_.DeleteFileLabel(5); }},
  };
  for (const Case& c : cases) {
    LogCapture log;
    Error err = c.run();
    EXPECT_EQ(err.message(), msg) << c.logged;
    EXPECT_EQ(log.Messages(vlog::Level::ERROR), std::vector<std::string>{std::string(c.logged) + ",Prepare:" + msg})
        << c.logged;
    EXPECT_TRUE(ids.empty() && labels.empty() && n == 0 && !linked) << c.logged;
  }
  // The listing: the counts fail quietly into 0, the months fail the listing.
  LogCapture log;
  EXPECT_EQ(db_.GetFileLabels(&labels).message(), msg);
  EXPECT_TRUE(labels.empty());
  auto errors = log.Messages(vlog::Level::ERROR);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.front(), "getLabelOfFileCounts,Prepare:" + msg);
  EXPECT_EQ(errors.back(), "GetFileLabels,Prepare:" + msg);
  EXPECT_TRUE(log.Has(vlog::Level::DEBUG, "GetFileLabels() begin"));
}

TEST_F(FailureTest, AnErrorWhileSteppingThroughRowsIsTheOperationsError) {
  // MediaFile becomes a view whose third row cannot be read.
  ASSERT_FALSE(fx_.Exec(std::string(
      "ALTER TABLE MediaFile RENAME TO MediaFileReal;"
      "CREATE VIEW MediaFile AS SELECT CASE WHEN FileId>=3 THEN ") + kBoom + " ELSE FileId END AS FileId,"
      " FileTypeId, RootPathId, FileName, FileSource, ImportTime, CreateTime, ModifyTime, FileState,"
      " FileSize, FileMD5, FilePath, Isinvalid, Lat, Long, CrtlLevel, ThumbnailPath, Sketch, FileDetail"
      " FROM MediaFileReal;"));
  std::vector<int32_t> ids{99};
  LogCapture log;
  EXPECT_EQ(db_.SearchFiles("", "9999", {}, &ids).message(), "integer overflow");
  EXPECT_TRUE(ids.empty());  // never the two rows read before the failure
  EXPECT_EQ(db_.GetLabelOfFileIds(5, "", 0, &ids).message(), "integer overflow");
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(log.Messages(vlog::Level::ERROR),
            (std::vector<std::string>{"SearchFiles,exec:integer overflow", "GetLabelOfFileIds,exec:integer overflow"}));

  // A lookup whose row cannot be read reports the failure, not "no such label".
  ASSERT_FALSE(fx_.Exec(std::string(
      "ALTER TABLE FileLabel RENAME TO FileLabelReal;"
      "CREATE VIEW FileLabel AS SELECT CASE WHEN FileLabelId=5 THEN ") + kBoom + " ELSE FileLabelId END AS FileLabelId,"
      " FFileLabel, LabelLevel, CreateMode, CreateTime, ModifyTime, LabelAttr, LabelType, IsCanDel,"
      " SmallIcon, LargeIcon, LabelName, LabelUUID, LabelDetail FROM FileLabelReal;"));
  FileLabel found;
  EXPECT_EQ(db_.GetFileLabelByNameAndUUID("five", "", &found).message(), "integer overflow");
  EXPECT_EQ(found.FileLabelId, 0);
  int64_t id = 0;
  EXPECT_TRUE(db_.GetFileLabelbyName("five", &id));
  bool present = true;
  EXPECT_TRUE(db_.GetFileLabelbyId(5, &found, &present));
  EXPECT_FALSE(present);
  // Opening the catalogue fails the same way instead of loading half a cache.
  VelmoraDB other;
  EXPECT_EQ(other.Init(fx_.path()).message(), "integer overflow");
  EXPECT_FALSE(datalayer::VelmoraDBTestPeer::IsOpen(other));
  EXPECT_TRUE(datalayer::VelmoraDBTestPeer::FileLabels(other).empty());
}

TEST_F(FailureTest, ListingDropsFailedCountsButFailsOnItsOwnStatements) {
  fx_.AddFile("2018-02-01 00:00:00");  // unlabelled, so the months statement has rows
  // Every MediaFile row fails once its FileState is read.
  ASSERT_FALSE(fx_.Exec(std::string(
      "ALTER TABLE MediaFile RENAME TO MediaFileReal;"
      "CREATE VIEW MediaFile AS SELECT FileId, FileTypeId, RootPathId, FileName, FileSource, ImportTime,"
      " CreateTime, ModifyTime, ") + kBoom + " AS FileState, FileSize, FileMD5, FilePath, Isinvalid,"
      " Lat, Long, CrtlLevel, ThumbnailPath, Sketch, FileDetail FROM MediaFileReal;"));
  std::vector<FileLabel> labels(1);
  {
    LogCapture log;
    EXPECT_EQ(db_.GetFileLabels(&labels).message(), "integer overflow");
    EXPECT_TRUE(labels.empty());
    // The counts are logged and dropped (a count whose files the engine
    // finds through the links alone never reads a FileState); the months of
    // unlabelled files fail the listing with the engine's message alone.
    auto errors = log.Messages(vlog::Level::ERROR);
    ASSERT_GE(errors.size(), 3u);
    EXPECT_EQ(errors.front(), "getFileCounts,exec:integer overflow");
    for (size_t i = 1; i + 1 < errors.size(); ++i) {
      EXPECT_EQ(errors[i], "getLabelOfFileCounts,exec:integer overflow") << i;
    }
    EXPECT_EQ(errors.back(), "integer overflow");
  }
  // The stored labels' statement failing part way is logged alone too.
  ASSERT_FALSE(fx_.Exec(std::string(
      "ALTER TABLE FileLabel RENAME TO FileLabelReal;"
      "CREATE VIEW FileLabel AS SELECT CASE WHEN FileLabelId=5 THEN ") + kBoom + " ELSE FileLabelId END AS FileLabelId,"
      " FFileLabel, LabelLevel, CreateMode, CreateTime, ModifyTime, LabelAttr, LabelType, IsCanDel,"
      " SmallIcon, LargeIcon, LabelName, LabelUUID, LabelDetail FROM FileLabelReal;"));
  LogCapture log;
  EXPECT_EQ(db_.GetFileLabels(&labels).message(), "integer overflow");
  EXPECT_TRUE(labels.empty());
  EXPECT_EQ(log.Messages(vlog::Level::ERROR), std::vector<std::string>{"integer overflow"});
}

// A first file that cannot be read leaves each month's first file 0 and is
// logged once per month, as each month's own lookup logs it.
TEST(ListingFailureTest, MonthFirstFilesThatCannotBeReadAreLoggedPerMonth) {
  testutil::CatalogueFixture fx;
  int64_t bad = fx.AddFile("2018-01-01 00:00:00");
  fx.Link(100000000, bad);  // no unlabelled file, but a candidate first file of each month
  fx.AddFile("2018-01-10 00:00:00");
  fx.AddFile("2018-02-10 00:00:00");
  ASSERT_FALSE(fx.Exec(std::string(
      "ALTER TABLE MediaFile RENAME TO MediaFileReal;"
      "CREATE VIEW MediaFile AS SELECT FileId, FileTypeId, RootPathId, FileName, FileSource, ImportTime,"
      " CASE WHEN FileId=") + std::to_string(bad) + " THEN " + kBoom + " ELSE CreateTime END AS CreateTime,"
      " ModifyTime, FileState, FileSize, FileMD5, FilePath, Isinvalid, Lat, Long, CrtlLevel, ThumbnailPath,"
      " Sketch, FileDetail FROM MediaFileReal;"));
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  (void)db.WaitForWordIndex(std::chrono::seconds(30));  // its own reads done before the test breaks tables
  LogCapture log;
  std::vector<FileLabel> labels;
  ASSERT_FALSE(db.GetFileLabels(&labels));
  ASSERT_EQ(labels.size(), 6u);
  EXPECT_EQ(labels[4].LabelName, "2018-01");
  EXPECT_EQ(labels[5].LabelName, "2018-02");
  EXPECT_EQ(labels[4].FirstFileId + labels[5].FirstFileId, 0);
  EXPECT_EQ(log.Messages(vlog::Level::ERROR),
            (std::vector<std::string>{"GetLabelOfFirstFileId,exec:integer overflow",
                                      "GetVirtualLabelOfFirstFileIdFrst,exec:integer overflow",
                                      "GetVirtualLabelOfFirstFileIdFrst,exec:integer overflow"}));
}

TEST_F(FailureTest, LinkWritersStopAtAFailedExistenceCheck) {
  // File2Label becomes a view that cannot be read but still takes inserts.
  ASSERT_FALSE(fx_.Exec(std::string(
      "ALTER TABLE File2Label RENAME TO File2LabelReal;"
      "CREATE VIEW File2Label AS SELECT ") + kBoom + " AS FileLabelId, FileId, FileDetailId FROM File2LabelReal;"
      "CREATE TRIGGER File2LabelInsert INSTEAD OF INSERT ON File2Label BEGIN"
      " INSERT INTO File2LabelReal VALUES (NEW.FileLabelId, NEW.FileId, NEW.FileDetailId); END;"));
  std::string before = fx_.Dump();
  LogCapture log;
  EXPECT_EQ(db_.SaveFileLabelRelate(f1_, fx_.DetailOf(f1_), 6).message(), "integer overflow");
  EXPECT_EQ(db_.DeleteFileLabelRelate(f1_, fx_.DetailOf(f1_), 5).message(), "integer overflow");
  EXPECT_EQ(db_.SaveFileLabelRelates(f1_, fx_.DetailOf(f1_), {6, 7}).message(), "integer overflow");
  EXPECT_EQ(fx_.Dump(), before);
  EXPECT_EQ(log.Messages(vlog::Level::ERROR),
            (std::vector<std::string>{"IsFileRelatedLabel,exec:integer overflow",
                                      "IsFileRelatedLabel,exec:integer overflow",
                                      "SaveFileLabelRelates,exec:integer overflow"}));
}

TEST_F(FailureTest, AFailingStepUndoesTheWholeTransaction) {
  ASSERT_FALSE(fx_.Exec(
      "CREATE TRIGGER no_seven BEFORE INSERT ON File2Label WHEN NEW.FileLabelId=7"
      " BEGIN SELECT RAISE(ABORT, 'seven refused'); END;"));
  std::string before = fx_.Dump();
  LogCapture log;
  EXPECT_EQ(db_.SaveFileLabelRelates(f1_, fx_.DetailOf(f1_), {6, 8, 7, 9}).message(), "seven refused");
  EXPECT_EQ(fx_.Dump(), before);
  EXPECT_EQ(log.Messages(vlog::Level::ERROR), std::vector<std::string>{"SaveFileLabelRelates,exec:seven refused"});
  // The connection is clean afterwards: the next transaction commits.
  ASSERT_FALSE(db_.SaveFileLabelRelates(f1_, fx_.DetailOf(f1_), {6, 8}));
  EXPECT_EQ(fx_.QueryInt("SELECT COUNT(*) FROM File2Label"), 5);
}

TEST(PassphraseLogTest, NoRecordHoldsThePassphrase) {
  for (bool keyFile : {false, true}) {
    testutil::TempDir base;
    std::string key = datalayer::DefaultPassphrase();
    if (keyFile) {
      key = "0F1E2D3C4B5A69788796A5B4C3D2E1F00F1E2D3C4B5A69788796A5B4C3D2E1F0";
      testutil::WriteFile(base / "conf/catalogue.key", key + "\n");
    }
    std::string path = base / "dat/file.dat";
    testutil::WriteFile(base / "dat/.keep", "");
    ASSERT_FALSE(testutil::CatalogueFixture::Create(path));  // the key file above dat/ serves
    LogCapture log;
    {
      VelmoraDB db;
      db.SetKeyBase(base.path());
      ASSERT_FALSE(db.Init(path));
      (void)db.WaitForWordIndex(std::chrono::seconds(30));  // its own reads done before the test breaks tables
      std::vector<FileLabel> labels;
      ASSERT_FALSE(db.GetFileLabels(&labels));
      int64_t id = 0;
      ASSERT_FALSE(db.SaveFileRootPath("/r", "/t", &id));
      ASSERT_FALSE(db.AddFileLabel(FileLabel(), &id));
      VelmoraDB other;  // the executable's folder has no key file
      EXPECT_EQ(static_cast<bool>(other.Init(path)), keyFile);
      testutil::WriteFile(base / "bad/conf/catalogue.key", key.substr(0, 40) + "\n");
      VelmoraDB bad;  // a failed open logs too
      bad.SetKeyBase(base / "bad");
      EXPECT_TRUE(bad.Init(path));
    }
    auto records = log.Records();
    EXPECT_FALSE(records.empty());
    for (const vlog::LogRecord& r : records) {
      EXPECT_EQ(r.message.find(key.substr(0, 16)), std::string::npos) << r.message;
      EXPECT_EQ(r.message.find(key.substr(40)), std::string::npos) << r.message;
    }
  }
}

}  // namespace

namespace {

TEST_F(FailureTest, FailedWritesLogTheirOwnExecText) {
  fx_.AddLabel(200000001, 200000000, 16, "phone", "u-1");
  ASSERT_FALSE(fx_.Exec(
      "CREATE TRIGGER no_label_insert BEFORE INSERT ON FileLabel BEGIN SELECT RAISE(ABORT, 'refused'); END;"
      "CREATE TRIGGER no_label_update BEFORE UPDATE ON FileLabel BEGIN SELECT RAISE(ABORT, 'refused'); END;"
      "CREATE TRIGGER no_label_delete BEFORE DELETE ON FileLabel BEGIN SELECT RAISE(ABORT, 'refused'); END;"
      "CREATE TRIGGER no_link_insert BEFORE INSERT ON File2Label BEGIN SELECT RAISE(ABORT, 'refused'); END;"
      "CREATE TRIGGER no_link_delete BEFORE DELETE ON File2Label BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  std::string before = fx_.Dump();
  int64_t id = 0;
  FileLabel label;
  label.FileLabelId = 5;
  label.LabelName = "x";
  struct Case {
    const char* logged;
    std::function<Error()> run;
  } cases[] = {
      {"AddFileLabel,exec:refused", [&] { return db_.AddFileLabel(label, &id); }},
      {"AddDeviceLabel,exec:refused", [&] { return db_.AddDeviceLabel(label, &id); }},
      {"UpdateFileLabel,exec:refused", [&] { return db_.UpdateFileLabel(label); }},
      {"InsertFileLableInfo,exec:refused",
       [&] {
         return db_.InsertFileLableInfo({.FileLabelId = 6, .FFileLabel = 0, .LabelAttr = 0, .LabelType = 0,
                                         .LabelName = "six", .LabelDetail = ""});
       }},
      {"SaveFileLabelRelate,exec:refused", [&] { return db_.SaveFileLabelRelate(f1_, fx_.DetailOf(f1_), 6); }},
      {"DeleteFileLabelRelate,exec:refused", [&] { return db_.DeleteFileLabelRelate(f1_, fx_.DetailOf(f1_), 5); }},
      {"DeleteFileLabel,exec:refused", [&] { return db_.DeleteFileLabel(5); }},
      {"DeleteDeviceNameLabel,exec:refused", [&] { return db_.DeleteDeviceNameLabel(200000001); }},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_EQ(c.run().message(), "refused") << c.logged;
    EXPECT_EQ(log.Messages(vlog::Level::ERROR), std::vector<std::string>{c.logged});
  }
  EXPECT_EQ(id, 0);
  EXPECT_EQ(fx_.Dump(), before);
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(db_).count(5), 1u);  // cache entries stay after failed changes
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(db_).at(5).LabelName, "five");
}

TEST_F(FailureTest, DebugTextsMarkTheSteps) {
  LogCapture log;
  int64_t d1 = fx_.DetailOf(f1_);
  ASSERT_FALSE(db_.SaveFileLabelRelate(f1_, d1, 6));
  ASSERT_FALSE(db_.SaveFileLabelRelate(f1_, d1, 6));
  ASSERT_FALSE(db_.DeleteFileLabelRelate(f1_, d1, 6));
  ASSERT_FALSE(db_.DeleteFileLabelRelate(f1_, d1, 6));
  std::vector<int32_t> ids;
  ASSERT_FALSE(db_.GetVirtualLabelOfFileIds(100000003, "2018-01", 32, 100000000, &ids));
  ASSERT_FALSE(db_.Refesh());
  EXPECT_EQ(log.Messages(vlog::Level::DEBUG),
            (std::vector<std::string>{
                "SaveFileLabelRelate() begin", "SaveFileLabelRelate() exec", "SaveFileLabelRelate() end",
                "SaveFileLabelRelate() begin", "SaveFileLabelRelate() end",
                "DeleteFileLabelRelate() begin", "DeleteFileLabelRelate() exec", "DeleteFileLabelRelate() end",
                "DeleteFileLabelRelate() begin", "DeleteFileLabelRelate() end",
                "GetVirtualLabelOfFileIds() begin:100000003,2018-01,100000000",
                "loadFileRootPaths() query ok", "loadFileRootPaths() end"}));
}

// A locked file: a lookup reports the lock instead of "not found", a
// transaction that cannot begin or commit is logged as such and changes
// nothing. Both waits (the engine's 5 s busy time-out) run side by side.
TEST(LockedCatalogueTest, LockedFileIsAnErrorNeverAnEmptyAnswer) {
  testutil::CatalogueFixture exclusive, shared;
  exclusive.AddLabel(5, 0, 0, "five");
  int64_t file = shared.AddFile("2018-01-01 00:00:00");
  VelmoraDB a, b;
  ASSERT_FALSE(a.Init(exclusive.path()));
  (void)a.WaitForWordIndex(std::chrono::seconds(30));  // its own reads done before the test breaks tables
  ASSERT_FALSE(b.Init(shared.path()));
  (void)b.WaitForWordIndex(std::chrono::seconds(30));  // its own reads done before the test breaks tables
  std::string before = shared.Dump();

  std::unique_ptr<sql::Conn> holder = exclusive.Connect();
  ASSERT_FALSE(holder->ExecText("BEGIN EXCLUSIVE"));
  std::unique_ptr<sql::Conn> reader = shared.Connect();
  std::unique_ptr<sql::Stmt> open;
  ASSERT_FALSE(sql::Stmt::Prepare(reader.get(), sql::Lease(), "SELECT * FROM FileType", &open));
  ASSERT_FALSE(open->Query({}));
  ASSERT_TRUE(open->Next());  // holds a read lock while it stays on a row

  LogCapture log;
  Error lookup, remove, link;
  FileLabel found;
  found.FileLabelId = 99;
  std::thread t1([&] { lookup = a.GetFileLabelByNameAndUUID("five", "", &found); });
  std::thread t2([&] { remove = a.DeleteFileLabel(5); });
  std::thread t3([&] { link = b.SaveFileLabelRelates(file, shared.DetailOf(file), {5, 6}); });
  t1.join();
  t2.join();
  t3.join();
  EXPECT_EQ(lookup.message(), "database is locked");
  EXPECT_EQ(found.FileLabelId, 0);
  EXPECT_EQ(remove.message(), "database is locked");
  EXPECT_EQ(link.message(), "database is locked");
  EXPECT_TRUE(log.Has(vlog::Level::ERROR, "DeleteFileLabel,db.DBHandle.Begin():database is locked"));
  EXPECT_TRUE(log.Has(vlog::Level::ERROR, "SaveFileLabelRelates,tx.Commit():database is locked"));

  open.reset();
  reader.reset();
  ASSERT_FALSE(holder->ExecText("ROLLBACK"));
  EXPECT_EQ(shared.Dump(), before);
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(a).count(5), 1u);  // the failed delete keeps the cache entry
  EXPECT_EQ(exclusive.QueryInt("SELECT COUNT(*) FROM FileLabel WHERE FileLabelId=5"), 1);
}

}  // namespace
