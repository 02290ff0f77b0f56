// On a catalogue that did not open, every media-file, detail, login and
// upload-mark operation answers the not-open error with empty results, and
// neither logs nor prints anything.
#include <gtest/gtest.h>

#include <functional>

#include "datalayer/database.h"
#include "support/LogCapture.h"
#include "support/TestUtil.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

using datalayer::FileDetail;
using datalayer::FileInfo;
using datalayer::VelmoraDB;

TEST(MediaNotOpenTest, EveryOperationAnswersNotOpen) {
  testutil::TempDir dir;
  VelmoraDB db;
  ASSERT_TRUE(db.Init(dir / "missing.dat"));
  FileInfo f;
  f.FileId = 9;
  std::vector<FileInfo> files(1);
  FileDetail d;
  d.FileId = 9;
  std::vector<FileDetail> details(1);
  std::vector<datalayer::LocalAuthInfo> logins(1);
  bool found = true;
  int64_t n = 9, m = 9;
  datalayer::UploadMark mark{.FileLableId = 9, .ClientUUID = "x", .AlbumName = "x", .LastFileTimestamp = "x",
                             .UploadTimestamp = "x"};
  const std::vector<std::pair<const char*, std::function<Error()>>> ops = {
      {"GetFileInfos", [&] { return db.GetFileInfos(&files); }},
      {"GetFileInfoByFileId", [&] { return db.GetFileInfoByFileId(1, &f, &found); }},
      {"IsFileInfoExist", [&] { return db.IsFileInfoExist("A", &f, &found); }},
      {"InsertFileInfo",
       [&] {
         return db.InsertFileInfo({.LabelId = -1,
                                   .FileTypeId = 2,
                                   .RootPathId = 1,
                                   .FilePath = "",
                                   .ThumbnailPath = "",
                                   .FileName = "",
                                   .FileSource = 0,
                                   .CreateTime = "",
                                   .ModifyTime = "",
                                   .FileSize = 0,
                                   .IsInvalid = 0,
                                   .Lat = 0,
                                   .Long = 0,
                                   .FileMD5 = "A"},
                                  &n);
       }},
      {"UpdateFileInfo",
       [&] {
         return db.UpdateFileInfo({.RootPathId = 1,
                                   .FilePath = "",
                                   .ThumbnailPath = "",
                                   .FileName = "",
                                   .ModifyTime = "",
                                   .FileMD5 = "A"});
       }},
      {"UpdateFileInfoCreateTime", [&] { return db.UpdateFileInfoCreateTime("", "A"); }},
      {"SetFileInfoState", [&] { return db.SetFileInfoState(1, 0, 2); }},
      {"DeleteFileInfo", [&] { return db.DeleteFileInfo(1, 0, &f, &found); }},
      {"DeleteFilesInfo", [&] { return db.DeleteFilesInfo(1, 0, &files); }},
      {"GetFileDetails", [&] { return db.GetFileDetails(&details); }},
      {"GetFileOfDetailById", [&] { return db.GetFileOfDetailById(1, &d, &found); }},
      {"GetFileOfDetailbyFileId", [&] { return db.GetFileOfDetailbyFileId(1, &d, &found); }},
      {"SaveFileOfDetail", [&] { return db.SaveFileOfDetail(d, &n); }},
      {"UpdateLoginInfo",
       [&] {
         return db.UpdateLoginInfo(
             {.ClientName = "", .ClientUUID = "u", .AuthCode = "c", .LoginTime = "", .Lat = 0, .Long = 0});
       }},
      {"GetLoginInfoByDeviceUUID", [&] { return db.GetLoginInfoByDeviceUUID("u", &found); }},
      {"GetLoginInfoByAuthCode", [&] { return db.GetLoginInfoByAuthCode("c", &found); }},
      {"LoadLoginInfo", [&] { return db.LoadLoginInfo(&logins); }},
      {"GetLocationFromLoginfo", [&] { return db.GetLocationFromLoginfo(&n, &m); }},
      {"DeleteLoginInfo", [&] { return db.DeleteLoginInfo("u"); }},
      {"GetLastUploadFileTimestamp",
       [&] { return db.GetLastUploadFileTimestamp("u", &mark, &found); }},
      {"UpdateLastUploadFileTimestamp",
       [&] { return db.UpdateLastUploadFileTimestamp({.FileLableId = 1, .ClientUUID = "u", .AlbumName = "",
                                                      .LastFileTimestamp = "", .UploadTimestamp = ""}); }},
      {"SaveLastUploadFileTimestamp",
       [&] { return db.SaveLastUploadFileTimestamp({.FileLableId = 1, .ClientUUID = "u", .AlbumName = "",
                                                    .LastFileTimestamp = "", .UploadTimestamp = ""}); }},
  };
  testutil::LogCapture log;
  testing::internal::CaptureStdout();
  for (const auto& [name, op] : ops) {
    EXPECT_EQ(op().message(), datalayer::VelmoraDBTestPeer::NotOpenError().message()) << name;
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_TRUE(log.Records().empty()) << log.Records().front().message;
  EXPECT_FALSE(found);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(details.empty());
  EXPECT_TRUE(logins.empty());
  EXPECT_EQ(f.FileId, 0);
  EXPECT_EQ(d.FileDetailId, 0);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(mark.FileLableId, 0);
  EXPECT_EQ(mark.ClientUUID + mark.AlbumName + mark.LastFileTimestamp + mark.UploadTimestamp, "");
}

}  // namespace
