// On a catalogue that did not open, every media-file, detail, login and
// upload-mark operation answers the not-open error with empty results, and
// neither logs nor prints anything.
#include <gtest/gtest.h>

#include <functional>

#include "datalayer/database.h"
#include "media_test_util.h"
#include "platform/log/Log.h"
#include "support/LogCapture.h"
#include "support/TestUtil.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

using datalayer::VelmoraDB;

// Opens a path with no file behind it, runs each operation once against the closed catalogue, and
// only then checks the shared outputs, the log and standard output.
TEST(MediaNotOpenTest, EveryOperationAnswersNotOpen) {
  testutil::TempDir dir;
  VelmoraDB db;
  // An Error tests true when it holds a failure, so this requires the open to fail; otherwise the
  // calls below would not meet a closed catalogue.
  ASSERT_TRUE(db.Init(dir / "missing.dat"));
  // The outputs start filled, so that a call that leaves one as it was shows.
  mediatest::MediaCalls o(db);
  // The values 9, "x", true and one-element lists all differ from what an empty result holds.
  o.f.FileId = 9;
  o.files.resize(1);
  o.d.FileId = 9;
  o.details.resize(1);
  o.logins.resize(1);
  o.found = true;
  o.n = 9, o.m = 9;
  o.mark = {.FileLableId = 9, .ClientUUID = "x", .AlbumName = "x", .LastFileTimestamp = "x",
            .UploadTimestamp = "x"};
  // The calls are stored and not yet made, so all of them run after the log and output captures
  // have started. The name labels a failure.
  const std::vector<std::pair<const char*, std::function<Error()>>> ops = {
      {"GetFileInfos", [&] { return db.GetFileInfos(&o.files); }},
      {"GetFileInfoByFileId", [&] { return db.GetFileInfoByFileId(1, &o.f, &o.found); }},
      {"IsFileInfoExist", [&] { return db.IsFileInfoExist("A", &o.f, &o.found); }},
      {"InsertFileInfo", [&] { return o.Insert(-1); }},
      {"UpdateFileInfo", [&] { return db.UpdateFileInfo(mediatest::EmptyMove("A")); }},
      {"UpdateFileInfoCreateTime", [&] { return db.UpdateFileInfoCreateTime("", "A"); }},
      {"SetFileInfoState", [&] { return db.SetFileInfoState(1, 0, 2); }},
      {"DeleteFileInfo", [&] { return o.DeleteOne(1); }},
      {"DeleteFilesInfo", [&] { return o.DeleteMany(1); }},
      {"GetFileDetails", [&] { return db.GetFileDetails(&o.details); }},
      {"GetFileOfDetailById", [&] { return db.GetFileOfDetailById(1, &o.d, &o.found); }},
      {"GetFileOfDetailbyFileId", [&] { return db.GetFileOfDetailbyFileId(1, &o.d, &o.found); }},
      {"SaveFileOfDetail", [&] { return o.SaveDetail(1, 0); }},
      {"UpdateLoginInfo", [&] { return o.Login("u"); }},
      {"GetLoginInfoByDeviceUUID", [&] { return db.GetLoginInfoByDeviceUUID("u", &o.found); }},
      {"GetLoginInfoByAuthCode", [&] { return db.GetLoginInfoByAuthCode("c", &o.found); }},
      {"LoadLoginInfo", [&] { return db.LoadLoginInfo(&o.logins); }},
      {"GetLocationFromLoginfo", [&] { return db.GetLocationFromLoginfo(&o.n, &o.m); }},
      {"DeleteLoginInfo", [&] { return db.DeleteLoginInfo("u"); }},
      {"GetLastUploadFileTimestamp",
       [&] { return db.GetLastUploadFileTimestamp("u", &o.mark, &o.found); }},
      {"UpdateLastUploadFileTimestamp", [&] { return o.UpdateMark("u"); }},
      {"SaveLastUploadFileTimestamp", [&] { return o.SaveMark("u"); }},
  };
  // Started after Init, so whatever the failed open logs does not count against the operations.
  testutil::LogCapture log;
  testing::internal::CaptureStdout();
  for (const auto& [name, op] : ops) {
    // The expected text is taken from the catalogue's own not-open error and not spelled out here,
    // so rewording it does not break the test.
    EXPECT_EQ(op().message(), datalayer::VelmoraDBTestPeer::NotOpenError().message()) << name;
  }
  vlog::Flush();  // printed lines go through the output queue
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // front() is evaluated only when the check fails, that is when there is at least one record, so
  // it is not called on an empty list.
  EXPECT_TRUE(log.Records().empty()) << log.Records().front().message;
  // Checked once after the loop because calls share outputs: found, n, f, d and files are each
  // passed to several operations, while m, mark, details and logins are each passed to one.
  EXPECT_FALSE(o.found);
  EXPECT_EQ(o.n, 0);
  EXPECT_TRUE(o.files.empty());
  EXPECT_TRUE(o.details.empty());
  EXPECT_TRUE(o.logins.empty());
  EXPECT_EQ(o.f.FileId, 0);
  EXPECT_EQ(o.d.FileId, 0);
  EXPECT_EQ(o.m, 0);
  EXPECT_EQ(o.mark.FileLableId, 0);
  // The joined text is empty only if all four fields are, so one comparison covers them.
  EXPECT_EQ(o.mark.ClientUUID + o.mark.AlbumName + o.mark.LastFileTimestamp + o.mark.UploadTimestamp, "");
}

}  // namespace
