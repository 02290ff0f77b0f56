// The texts that media-file, detail, login and upload-mark operations log:
// the error records of each failing step (a missing table for a prepare, a
// refusing trigger for a run, a row that cannot be read part way through a
// listing) and the debug records that mark their steps.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "datalayer/database.h"
#include "media_test_util.h"
#include "support/LogCapture.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

using datalayer::FileDetail;
using datalayer::FileInfo;
using datalayer::LocalAuthInfo;
using datalayer::VelmoraDB;
using testutil::CatalogueFixture;
using testutil::LogCapture;

// A (own detail, label 5), S1 and S2 (one shared detail, S2 on label 7), L
// (no detail), all under root 1; device "d1" has a login and an upload mark.
struct LogCatalogue {
  // Declared before db, so db is destroyed first, while the fixture that seeded its file still
  // exists.
  CatalogueFixture fx;
  VelmoraDB db;
  // Row ids as the inserts return them; the cases pass these instead of assuming numbers. dA is
  // A's detail, which is the id that makes SaveDetail update rather than insert.
  int64_t a = 0, s1 = 0, s2 = 0, l = 0, dA = 0;
  // Digest of A's row, used by the operations that find files by digest. It comes from the same
  // Expected() that InsertMedia writes from, so the two cannot drift apart.
  std::string md5A;

  // Seeds through the fixture first and opens db only afterwards, so Init sees a filled catalogue.
  // The checks are EXPECT because gtest's fatal assertions cannot be used in a constructor; a
  // failed seed is reported, but the test body still runs.
  LogCatalogue() {
    mediatest::AddRootRow(fx, "/r", "/t");
    mediatest::SeedFile sa, ss1, ss2, sl;
    // A different n gives each file its own digest, name and paths: A's digest ends in 1 and its
    // path is "/sub/f1.jpg", L's digest ends in 4. Without this, operations that look up by digest
    // would hit several rows.
    sa.n = 1, ss1.n = 2, ss2.n = 3, sl.n = 4;
    md5A = mediatest::Expected(sa, 0).FileMD5;
    a = mediatest::InsertMedia(fx, sa);
    s1 = mediatest::InsertMedia(fx, ss1);
    s2 = mediatest::InsertMedia(fx, ss2);
    l = mediatest::InsertMedia(fx, sl);
    dA = mediatest::AddDetail(fx, a, "a");
    // The detail row itself names only S1. The extra File2FileDetail row below is what makes S2
    // share it, and DeleteMany(s1) relies on that to reach the steps for a file's partners.
    int64_t dS = mediatest::AddDetail(fx, s1, "s");
    EXPECT_FALSE(fx.Exec("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", {s2, dS}));
    // S1 gets no label row of its own. A refused File2Label delete during DeleteMany(s1) can
    // therefore only come from its partner S2, while DeleteMany(s2) meets the label of the file
    // asked for.
    mediatest::LinkLabel(fx, 5, a, dA);
    mediatest::LinkLabel(fx, 7, s2, dS);
    EXPECT_FALSE(db.Init(fx.path()));
    (void)db.WaitForWordIndex(std::chrono::seconds(30));  // its own reads done before the test breaks tables
    // With "d1" known, Login("d1") takes the update path and Login("d2") the insert path.
    EXPECT_FALSE(db.UpdateLoginInfo({.ClientName = "n", .ClientUUID = "d1", .AuthCode = "code",
                                     .LoginTime = "2024-01-01 00:00:00", .Lat = 0, .Long = 0}));
    // The same split for upload marks: "d1" has one to update, other devices do not. The stored
    // "5" is the old value that the debug-record test expects to read back.
    EXPECT_FALSE(db.UpdateLastUploadFileTimestamp({.FileLableId = 1, .ClientUUID = "d1", .AlbumName = "d1",
                                                   .LastFileTimestamp = "5", .UploadTimestamp = "5"}));
  }
};

// Each case breaks one statement, runs one operation, compares the error records with the expected
// prefixes, then undoes the break. The cases share one catalogue, so every operation has to leave
// it as it was for the next case to start from the same rows.
TEST(MediaLogTextTest, EachFailingStepLogsItsOwnText) {
  LogCatalogue cat;
  VelmoraDB& db = cat.db;
  // Holds the output variables for all cases. Their contents are not checked here, only the
  // returned error and the log.
  mediatest::MediaCalls o(db);
  struct Case {
    std::string setup;  // makes one statement fail; undone after the case
    // Runs later, inside the loop, once the setup is in place. The lambdas capture by reference,
    // so db, cat and o have to outlive the table of cases.
    std::function<Error()> run;
    // In the order they are logged, the inner operation first: DeleteOne without MediaFile gives
    // "GetFileInfoById,Prepare:" and then "GetFileInfoByFileId:". An entry of "" stands for a
    // record that is the bare message. The list must hold at least one entry, because the loop
    // calls back() on it.
    std::vector<std::string> logged;  // the error records, before the engine's message
  };
  // Renaming keeps the rows, so renaming back restores the table completely. The loop cuts the
  // table name out of this text, so its wording and spacing matter.
  auto gone = [](const std::string& table) { return "ALTER TABLE " + table + " RENAME TO Gone"; };
  // RAISE(ABORT) makes SQLite fail the statement with the given text, so the prepare succeeds and
  // the run is what fails. The trigger's name is fixed, which works because each case drops it
  // before the next one creates it.
  auto refuse = [](const std::string& on) {
    return "CREATE TRIGGER refuse " + on + " BEGIN SELECT RAISE(ABORT, 'refused'); END";
  };
  // Goes into the trigger's WHEN clause as text, since SQLite does not allow bound parameters
  // inside a trigger.
  const std::string s2Id = std::to_string(cat.s2);
  // The arguments choose the step that is reached. Insert(5) gets to File2Label, Insert(-1) links
  // no label; SaveDetail with dA updates and with 0 inserts; DeleteMany(l) covers a file without
  // detail, DeleteMany(s1) one whose detail is shared. SaveMark goes straight to the insert, while
  // UpdateMark gets there only for a device without a mark.
  const std::vector<Case> cases = {
      // Prepares that fail: the table is missing.
      {gone("MediaFile"), [&] { return db.GetFileInfos(&o.files); }, {""}},
      {gone("MediaFile"),
       [&] { return db.GetFileInfoByFileId(cat.a, &o.f, &o.found); },
       {"GetFileInfoById,Prepare:"}},
      {gone("MediaFile"),
       [&] { return db.IsFileInfoExist(cat.md5A, &o.f, &o.found); },
       {"IsFileInfoExist,Prepare:"}},
      {gone("MediaFile"), [&] { return o.Insert(-1); }, {"InsertFileInfo,Prepare:"}},
      {gone("MediaFile"),
       [&] { return db.UpdateFileInfo(mediatest::EmptyMove(cat.md5A)); },
       {"UpdateFileInfo,Prepare:"}},
      {gone("MediaFile"),
       [&] { return db.UpdateFileInfoCreateTime("", cat.md5A); },
       {"UpdateFileInfoCreateTime,Prepare:"}},
      {gone("MediaFile"),
       [&] { return db.SetFileInfoState(cat.a, 0, 2); },
       {"setFileInfoState,Prepare:"}},
      {gone("MediaFile"),
       [&] { return o.DeleteOne(cat.a); },
       {"GetFileInfoById,Prepare:", "GetFileInfoByFileId:"}},
      {gone("MediaFile"), [&] { return o.DeleteMany(cat.l); }, {"DeleteFilesInfo 2,Prepare:"}},
      {gone("MediaFile"), [&] { return o.DeleteMany(cat.s1); }, {"DeleteFilesInfo 6,Prepare:"}},
      {gone("FileDetail"), [&] { return db.GetFileDetails(&o.details); }, {""}},
      {gone("FileDetail"),
       [&] { return db.GetFileOfDetailById(cat.dA, &o.d, &o.found); },
       {"GetFileOfDetailbyId,Prepare:"}},
      {gone("FileDetail"),
       [&] { return db.GetFileOfDetailbyFileId(cat.a, &o.d, &o.found); },
       {"GetFileOfDetail,Prepare:"}},
      {gone("FileDetail"),
       [&] { return o.SaveDetail(cat.a, cat.dA); },
       {"SaveFileOfDetail,update,Prepare:"}},
      {gone("FileDetail"),
       [&] { return o.SaveDetail(cat.a, 0); },
       {"SaveFileOfDetail,insert FileDetail,Prepare:"}},
      {gone("FileDetail"),
       [&] { return o.Insert(-1); },
       {"InsertFileInfo,insert FileDetail,Prepare:"}},
      {gone("File2FileDetail"),
       [&] { return o.Insert(-1); },
       {"InsertFileInfo,insert File2FileDetail,Prepare:"}},
      {gone("File2FileDetail"),
       [&] { return o.SaveDetail(cat.a, 0); },
       {"SaveFileOfDetail,insert File2FileDetail,Prepare:"}},
      {gone("File2FileDetail"), [&] { return o.DeleteMany(cat.s1); }, {"DeleteFilesInfo 0,Prepare:"}},
      {gone("File2Label"),
       [&] { return o.Insert(5); },
       {"InsertFileInfo,insert File2Label,Prepare:"}},
      {gone("File2Label"), [&] { return o.DeleteOne(cat.a); }, {"DeleteFileInfo,Exec:"}},
      {gone("File2Label"), [&] { return o.DeleteMany(cat.s1); }, {"DeleteFilesInfo 4,Prepare:"}},
      {gone("FileLoadPath"), [&] { return o.DeleteOne(cat.a); }, {"DeleteFileInfo,Exec:"}},
      {gone("FileLoadPath"), [&] { return o.DeleteMany(cat.l); }, {"DeleteFilesInfo,Exec:"}},
      {gone("LocalClientLoginInfo"),
       [&] { return o.Login("d1"); },
       {"GetLoginInfo,Prepare:", "UpdateLoginInfo,GetLoginInfoByDeviceUUID:"}},
      {gone("LocalClientLoginInfo"),
       [&] { return db.GetLoginInfoByAuthCode("code", &o.found); },
       {"GetLoginInfo,Prepare:"}},
      {gone("LocalClientLoginInfo"),
       [&] { return db.LoadLoginInfo(&o.logins); },
       {"LoadLoginInfo,Prepare:"}},
      {gone("LocalClientLoginInfo"),
       [&] { return db.GetLocationFromLoginfo(&o.n, &o.m); },
       {"GetLocationFromLoginfo,Prepare:"}},
      {gone("LocalClientLoginInfo"),
       [&] { return db.DeleteLoginInfo("d1"); },
       {"DeleteLoginInfo,Prepare:"}},
      {gone("LastUploadFileTimestamp"),
       [&] { return o.UpdateMark("d1"); },
       {"GetLastUploadFileTimestamp,Prepare:"}},
      {gone("LastUploadFileTimestamp"),
       [&] { return o.SaveMark("d2"); },
       {"SaveLastUploadFileTimestamp,Prepare:"}},
      // Runs that fail: a trigger refuses the change.
      {refuse("BEFORE INSERT ON MediaFile"), [&] { return o.Insert(-1); }, {"InsertFileInfo,exec:"}},
      {refuse("BEFORE INSERT ON FileDetail"),
       [&] { return o.Insert(-1); },
       {"InsertFileInfo,insert FileDetail,exec:"}},
      {refuse("BEFORE INSERT ON FileDetail"),
       [&] { return o.SaveDetail(cat.a, 0); },
       {"SaveFileOfDetail,insert FileDetail,exec:"}},
      {refuse("BEFORE INSERT ON File2FileDetail"),
       [&] { return o.Insert(-1); },
       {"InsertFileInfo,insert File2FileDetail,exec:"}},
      {refuse("BEFORE INSERT ON File2FileDetail"),
       [&] { return o.SaveDetail(cat.a, 0); },
       {"SaveFileOfDetail,insert File2FileDetail,exec:"}},
      {refuse("BEFORE INSERT ON File2Label"),
       [&] { return o.Insert(5); },
       {"InsertFileInfo,insert File2Label,exec:"}},
      {refuse("BEFORE UPDATE ON MediaFile"),
       [&] { return db.UpdateFileInfo(mediatest::EmptyMove(cat.md5A)); },
       {"UpdateFileInfo,exec:"}},
      {refuse("BEFORE UPDATE ON MediaFile"),
       [&] { return db.UpdateFileInfoCreateTime("", cat.md5A); },
       {"UpdateFileInfoCreateTime,exec:"}},
      {refuse("BEFORE UPDATE ON MediaFile"),
       [&] { return db.SetFileInfoState(cat.a, 0, 2); },
       {"setFileInfoState,Prepare:"}},
      {refuse("BEFORE UPDATE ON FileDetail"),
       [&] { return o.SaveDetail(cat.a, cat.dA); },
       {"SaveFileOfDetail,update,exec:"}},
      {refuse("BEFORE DELETE ON File2FileDetail"),
       [&] { return o.DeleteOne(cat.a); },
       {"DeleteFileInfo,exec:"}},
      {refuse("BEFORE DELETE ON File2FileDetail"),
       [&] { return o.DeleteMany(cat.s1); },
       {"DeleteFilesInfo 9,exec:"}},
      {refuse("BEFORE DELETE ON MediaFile"),
       [&] { return o.DeleteOne(cat.l); },
       {"DeleteFileInfo,exec:"}},
      {refuse("BEFORE DELETE ON MediaFile"),
       [&] { return o.DeleteMany(cat.l); },
       {"DeleteFilesInfo 3,exec:"}},
      {refuse("BEFORE DELETE ON MediaFile"),
       [&] { return o.DeleteMany(cat.s1); },
       {"DeleteFilesInfo 13,exec:"}},
      {refuse("BEFORE DELETE ON FileDetail"),
       [&] { return o.DeleteOne(cat.a); },
       {"DeleteFileInfo,Exec:"}},
      {refuse("BEFORE DELETE ON FileDetail"),
       [&] { return o.DeleteMany(cat.s1); },
       {"DeleteFilesInfo 11,exec:"}},
      {refuse("BEFORE DELETE ON File2Label"),
       [&] { return o.DeleteOne(cat.a); },
       {"DeleteFileInfo,Exec:"}},
      {refuse("BEFORE DELETE ON File2Label"),
       [&] { return o.DeleteMany(cat.s2); },
       {"DeleteFilesInfo 5,exec:"}},
      {refuse("BEFORE DELETE ON File2Label WHEN OLD.FileId=" + s2Id),
       [&] { return o.DeleteMany(cat.s1); },
       {"DeleteFilesInfo 15,exec:"}},
      {refuse("BEFORE INSERT ON LocalClientLoginInfo"),
       [&] { return o.Login("d2"); },
       {"saveLoginInfo,exec:", "UpdateLoginInfo,SaveLoginInfo:"}},
      {refuse("BEFORE UPDATE ON LocalClientLoginInfo"),
       [&] { return o.Login("d1"); },
       {"UpdateLoginInfo,exec:"}},
      {refuse("BEFORE DELETE ON LocalClientLoginInfo"),
       [&] { return db.DeleteLoginInfo("d1"); },
       {"DeleteLoginInfo,exec:"}},
      {refuse("BEFORE UPDATE ON LastUploadFileTimestamp"),
       [&] { return o.UpdateMark("d1"); },
       {"UpdateLastUploadFileTimestamp,exec:"}},
      {refuse("BEFORE INSERT ON LastUploadFileTimestamp"),
       [&] { return o.UpdateMark("d2"); },
       {"SaveLastUploadFileTimestamp,exec:"}},
  };
  // One baseline for the whole loop, taken before the first break.
  const std::string before = cat.fx.Dump();
  for (const Case& c : cases) {
    // Names the broken statement and the last expected text, which tells apart cases that share a
    // setup.
    SCOPED_TRACE(c.setup + " / " + c.logged.back());
    ASSERT_FALSE(cat.fx.Exec(c.setup, {}));
    // A starts-with test: rfind from position 0 can match only at the front. It tells renamed
    // tables from triggers, which need a different undo and fail with a different message.
    const bool wasGone = c.setup.rfind("ALTER", 0) == 0;
    if (wasGone) {
      // The catalogue's idle connection reads the changed schema now, so the
      // missing table shows when the statement is prepared, not when it runs.
      std::unique_ptr<sql::Stmt> probe;
      ASSERT_FALSE(datalayer::VelmoraDBTestPeer::Handle(cat.db).Prepare("SELECT COUNT(*) FROM sqlite_master", &probe));
      // Running the probe matters, not just preparing it: SQLite compares its cached schema with
      // the file when a statement runs.
      ASSERT_FALSE(probe->Query({}));
      // Steps to the end so that the read is finished, and the probe is released with this block,
      // before the case runs.
      while (probe->Next()) {
      }
    }
    // Declared outside the block because the check of the failure's cause needs it after the
    // capture has ended.
    std::string message;
    {
      // Opened just around the call, so that neither the setup nor the undo adds records.
      LogCapture log;
      Error err = c.run();
      // Fatal, because everything below is built from the error's message.
      ASSERT_TRUE(err);
      message = err.message();
      std::vector<std::string> want;
      // Each record must end in the very message the caller receives, so nested operations repeat
      // it unchanged and the returned error carries no prefix of its own, as the "" cases show.
      for (const std::string& prefix : c.logged) want.push_back(prefix + message);
      // Compares the whole list, so an extra, repeated or reordered error record fails the case
      // too.
      EXPECT_EQ(log.Messages(vlog::Level::ERROR), want);
    }
    // The expected records are built from the returned message and would match any failure. This
    // check ties the failure to the break that the case set up.
    EXPECT_NE(message.find(wasGone ? "no such table" : "refused"), std::string::npos) << message;
    // "ALTER TABLE " is 12 characters long, so for "ALTER TABLE MediaFile RENAME TO Gone" the next
    // space is at 21 and the 9 characters between give "MediaFile". For a trigger the result is a
    // meaningless fragment, which the undo does not use.
    const std::string table = c.setup.substr(12, c.setup.find(' ', 12) - 12);
    ASSERT_FALSE(cat.fx.Exec(wasGone ? "ALTER TABLE Gone RENAME TO " + table : "DROP TRIGGER refuse",
                             {}));
  }
  // Holds only if each failed operation left no partial change, such as a MediaFile row whose
  // detail was refused, and each setup was fully undone.
  EXPECT_EQ(cat.fx.Dump(), before);
}

// A listing whose second row cannot be read fails with the engine's error and
// hands out no list, never the rows read before the failure.
TEST(MediaLogTextTest, AFailureWhileSteppingRowsIsTheListingsError) {
  LogCatalogue cat;
  // The catalogue has a single login, for "d1". A second row is needed for the listing to have a
  // row 2 to fail on.
  ASSERT_FALSE(cat.fx.Exec("INSERT INTO LocalClientLoginInfo(ClientName, ClientUUID, AuthCode, "
                           "LoginTime, Lat, Long) VALUES ('m', 'd9', 'c9', '', 0, 0)",
                           {}));
  // The table becomes a view whose first column overflows from row 2 on.
  auto breakRows = [&](const std::string& table, const std::string& first,
                       const std::string& rest) {
    // SQLite's abs() raises "integer overflow" for the smallest 64-bit integer, which has no
    // positive counterpart; -9223372036854775807 - 1 is that value. Adding 0 * rowid ties the
    // expression to the row, so it is not a constant that could be worked out ahead of the rows.
    // Row 1 still yields its real column, so the listing fails after a good row. The view takes
    // the table's old name, so the listing's own SQL still finds it.
    ASSERT_FALSE(cat.fx.Exec("ALTER TABLE " + table + " RENAME TO Real" + table + "; CREATE VIEW " +
                             table + " AS SELECT CASE WHEN rowid >= 2 THEN abs(-9223372036854775807 "
                             "- 1 + 0 * rowid) ELSE " + first + " END AS " + first + ", " + rest +
                             " FROM Real" + table));
  };
  breakRows("MediaFile", "FileId",
            "FileTypeId, RootPathId, FileName, FileSource, ImportTime, CreateTime, ModifyTime, "
            "FileState, FileSize, FileMD5, FilePath, Isinvalid, Lat, Long, CrtlLevel, "
            "ThumbnailPath, Sketch, FileDetail");
  breakRows("FileDetail", "FileDetailId",
            "FileId, CreateTime, ModifyTime, Title, Sketch, FileDetail");
  breakRows("LocalClientLoginInfo", "Id", "ClientName, ClientUUID, AuthCode, LoginTime, Lat, Long");

  // Each list starts with one element, so an output left untouched would not pass for an emptied
  // one.
  std::vector<FileInfo> files(1);
  std::vector<FileDetail> details(1);
  std::vector<LocalAuthInfo> logins(1);
  // Starts after the views are in place, so only the three listings below can add records.
  LogCapture log;
  EXPECT_EQ(cat.db.GetFileInfos(&files).message(), "integer overflow");
  EXPECT_EQ(cat.db.GetFileDetails(&details).message(), "integer overflow");
  EXPECT_EQ(cat.db.LoadLoginInfo(&logins).message(), "integer overflow");
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(details.empty());
  EXPECT_TRUE(logins.empty());
  // One record per listing, in call order: the first two log the bare message, the login listing
  // puts its own prefix before it.
  EXPECT_EQ(log.Messages(vlog::Level::ERROR),
            (std::vector<std::string>{"integer overflow", "integer overflow",
                                      "LoadLoginInfo,exec:integer overflow"}));
}

TEST(MediaLogTextTest, DebugRecordsMarkTheSteps) {
  LogCatalogue cat;
  // Created after the catalogue, whose constructor also saves a login and an upload mark; their
  // debug records would otherwise come first in the list.
  LogCapture log;
  std::vector<FileInfo> files;
  std::vector<FileDetail> details;
  ASSERT_FALSE(cat.db.GetFileInfos(&files));
  ASSERT_FALSE(cat.db.GetFileDetails(&details));
  FileInfo f;
  bool found = false;
  // A has its own detail and a label, yet the expected records for its deletion are just the begin
  // and end marks.
  ASSERT_FALSE(cat.db.DeleteFileInfo(cat.a, 0, &f, &found));
  ASSERT_FALSE(cat.db.DeleteFilesInfo(cat.s1, 0, &files));
  // "d2" has no login yet, so the update goes on to the insert and both steps log the same name
  // and device.
  ASSERT_FALSE(cat.db.UpdateLoginInfo({.ClientName = "Tab", .ClientUUID = "d2", .AuthCode = "code",
                                       .LoginTime = "2024-01-01 00:00:00", .Lat = 0, .Long = 0}));
  // "d1" already has the mark "5": the read logs that old value, then the update logs the new
  // "77".
  ASSERT_FALSE(cat.db.UpdateLastUploadFileTimestamp({.FileLableId = 1, .ClientUUID = "d1", .AlbumName = "d1",
                                                     .LastFileTimestamp = "77", .UploadTimestamp = "77"}));
  // "d3" has no mark, so the read logs nothing after "lastFileTimestamp:" and the save record
  // takes the place of the update record.
  ASSERT_FALSE(cat.db.UpdateLastUploadFileTimestamp({.FileLableId = 1, .ClientUUID = "d3", .AlbumName = "d3",
                                                     .LastFileTimestamp = "88", .UploadTimestamp = "88"}));
  // The exact sequence for the seven calls above; an added, dropped or reordered debug record
  // fails here.
  EXPECT_EQ(log.Messages(vlog::Level::DEBUG),
            (std::vector<std::string>{
                "GetFileInfos() begin", "GetFileInfos() query ok", "GetFileInfos() end",
                "GetFileDetails() begin", "GetFileDetails() query ok", "GetFileDetails() end",
                "DeleteFileInfo() begin", "DeleteFileInfo() end",
                "DeleteFilesInfo() begin", "DeleteFilesInfo() end",
                "UpdateLoginInfo,ClientName:Tab,ClientUUID:d2",
                "saveLoginInfo,ClientName:Tab,ClientUUID:d2",
                "GetLastUploadFileTimestamp,deviceUUID:d1,lastFileTimestamp:5",
                "UpdateLastUploadFileTimestamp:77",
                "GetLastUploadFileTimestamp,deviceUUID:d3,lastFileTimestamp:",
                "SaveLastUploadFileTimestamp:88"}));
}

}  // namespace
