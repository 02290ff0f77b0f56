#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <vector>

#include "platform/thrift/TBinaryProtocol.h"
#include "platform/thrift/TStruct.h"
#include "thriftservice/HandlerEnv.h"
#include "thriftservice/RecordCopy.h"

namespace {

using handlertest::Code;
using handlertest::HandlerEnv;
using handlertest::Res;

// A root path whose folders exist, with files on disk for seeded rows.
struct FilesEnv : HandlerEnv {
  std::string media, thumbs;
  int64_t rootId = 0;
  FilesEnv() {
    media = work / "media";
    thumbs = work / "thumbs";
    std::filesystem::create_directories(media);
    std::filesystem::create_directories(thumbs);
    EXPECT_FALSE(cat.Exec("INSERT INTO FileLoadPath(ImportTime, FileRPID, RFilePath, RThumbnailPath, "
                          "FilePath, ThumbnailPath) VALUES ('2020-01-01 00:00:00', 0, ?, ?, '', '')",
                          {media, thumbs}));
    rootId = cat.QueryInt("SELECT MAX(FileLoadPathId) FROM FileLoadPath");
    EXPECT_FALSE(db.Refesh());
  }
  // A catalogued file of this root with its media file and thumbnail on disk.
  int64_t AddOnDisk(const std::string& createTime) {
    int64_t id = cat.AddFile(createTime, 0, "", rootId);
    testutil::WriteFile(media + cat.QueryText("SELECT FilePath FROM MediaFile WHERE FileId=?", {id}), "m");
    testutil::WriteFile(thumbs + cat.QueryText("SELECT ThumbnailPath FROM MediaFile WHERE FileId=?", {id}), "t");
    return id;
  }
  std::string MediaOf(int64_t id) {
    return media + cat.QueryText("SELECT FilePath FROM MediaFile WHERE FileId=?", {id});
  }
  std::string ThumbOf(int64_t id) {
    return thumbs + cat.QueryText("SELECT ThumbnailPath FROM MediaFile WHERE FileId=?", {id});
  }
};

// The listing keys by file id with joined paths and FileLabelId 0; the lookup
// answers the asked id with FileAttr and FileType 0, no record for an
// unknown id; recycled files are listed with their state.
TEST(HandlerFilesTest, ListingAndLookup) {
  FilesEnv env;
  thriftservice::ThriftServiceImpl& h = env.impl;
  int64_t a = env.AddOnDisk("2021-03-04 05:06:07");
  int64_t b = env.cat.AddFile("2021-02-01 00:00:00", 2, "", env.rootId);
  ASSERT_FALSE(env.cat.Exec("UPDATE MediaFile SET FileSize=? WHERE FileId=?", {int64_t{6000000000}, a}));
  platform::thrift::TMapCollector<RPCService::FileInfo> listed;
  ASSERT_FALSE(env.impl.GetFileInfos(&listed));
  const std::map<int32_t, RPCService::FileInfo>* all = &listed.entries();
  ASSERT_EQ(all->size(), 2u);
  const RPCService::FileInfo& fa = all->at(static_cast<int32_t>(a));
  EXPECT_EQ(fa.FilePath, env.MediaOf(a));
  EXPECT_EQ(fa.ThumbnailPath, env.ThumbOf(a));
  EXPECT_EQ(fa.CreateTime, "2021-03-04 05:06:07");
  EXPECT_EQ(fa.FileSize, 6000000000);
  EXPECT_EQ(fa.FileLabelId, 0);
  EXPECT_EQ(fa.FileDetailId, env.cat.DetailOf(a));
  EXPECT_NE(fa.FileAttr, 0);
  EXPECT_EQ(all->at(static_cast<int32_t>(b)).FileState, 2);

  std::optional<RPCService::FileInfo> one;
  ASSERT_FALSE(h.GetFileInfoByFileId(static_cast<int32_t>(a), &one));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->FileId, a);
  EXPECT_EQ(one->FileAttr, 0);
  EXPECT_EQ(one->FileType, 0);
  EXPECT_EQ(one->FilePath, env.MediaOf(a));
  for (int32_t unknown : {9999, -1}) {
    ASSERT_FALSE(h.GetFileInfoByFileId(unknown, &one));
    EXPECT_FALSE(one) << unknown;
  }

  std::optional<std::vector<int32_t>> found;
  ASSERT_FALSE(h.SearchFiles("2021-01-01", "2021-12-31", std::nullopt, &found));
  EXPECT_EQ(found->size(), 2u);
  ASSERT_FALSE(h.SearchFiles("2021-03-04", "2021-03-04", std::vector<int32_t>{}, &found));
  EXPECT_TRUE(found->empty());

  Res r;
  ASSERT_FALSE(h.UpdateFileInfoCreateTime("2001-01-01 00:00:00",
                                         env.cat.QueryText("SELECT FileMD5 FROM MediaFile WHERE FileId=?", {a}), &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_EQ(env.cat.QueryText("SELECT CreateTime FROM MediaFile WHERE FileId=?", {a}), "2001-01-01 00:00:00");
}

// The listing's reply, as key and record bytes in key order.
std::string EntryBytes(const std::map<int32_t, RPCService::FileInfo>& files) {
  platform::thrift::TMemoryStream stream("");
  platform::thrift::TFramedTransport trans(&stream);
  platform::thrift::TBinaryProtocol p(&trans);
  for (const auto& [key, f] : files) {
    EXPECT_FALSE(p.WriteI32(key));
    EXPECT_FALSE(platform::thrift::WriteStruct(&p, TableOf(&f), &f));
  }
  EXPECT_FALSE(p.Flush());
  return stream.output();
}

// Files whose creation-time order is not their id order, one of them with a
// second detail link: the reply holds exactly the map made from the whole
// listing, each file keyed by the low 32 bits of its id and keeping the last
// of its rows. Also when ids beyond 32 bits make the keys collide or wrap.
TEST(HandlerFilesTest, ListingRepliesWithTheMapOfTheWholeListing) {
  struct Case {
    const char* what;
    int64_t wide;  // what the third file's id becomes, beyond the first's (0: stays)
  };
  const std::vector<Case> cases = {
      {"ids within 32 bits", 0},
      {"an id whose low 32 bits are the first file's", int64_t{1} << 32},
      {"an id whose low 32 bits are negative", int64_t{1} << 31},
  };
  for (const Case& c : cases) {
    FilesEnv env;
    std::vector<int64_t> ids;
    for (const char* t : {"2021-05-01 00:00:00", "2019-01-01 00:00:00", "2023-07-07 07:07:07",
                          "2020-02-02 02:02:02", "2019-01-01 00:00:00"})
      ids.push_back(env.cat.AddFile(t, 0, "", env.rootId));
    if (c.wide != 0) {
      // The third file is the latest: on a collision it is the one kept.
      const int64_t to = ids[0] + c.wide;
      ASSERT_FALSE(env.cat.Exec("UPDATE MediaFile SET FileId=? WHERE FileId=?", {to, ids[2]}));
      ASSERT_FALSE(env.cat.Exec("UPDATE File2FileDetail SET FileId=? WHERE FileId=?", {to, ids[2]}));
    }
    ASSERT_FALSE(env.cat.Exec("INSERT INTO FileDetail(FileId, CreateTime, ModifyTime, Title, Sketch, FileDetail) "
                              "VALUES (?, '20200101000000', '20200101000000', 'second', 'sketch2', 'detail2')",
                              {ids[1]}));
    ASSERT_FALSE(env.cat.Exec("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)",
                              {ids[1], env.cat.QueryInt("SELECT MAX(FileDetailId) FROM FileDetail")}));

    std::vector<datalayer::FileInfo> rows;
    ASSERT_FALSE(env.db.GetFileInfos(&rows));
    ASSERT_EQ(rows.size(), ids.size() + 1) << c.what;
    std::map<int32_t, RPCService::FileInfo> whole;
    for (const datalayer::FileInfo& f : rows) {
      RPCService::FileInfo r = thriftservice::ToRpc(f);
      r.FileLabelId = 0;
      whole.insert_or_assign(r.FileId, std::move(r));
    }
    EXPECT_EQ(whole.at(static_cast<int32_t>(ids[1])).Title, "second") << c.what;

    platform::thrift::TMapCollector<RPCService::FileInfo> got;
    ASSERT_FALSE(env.impl.GetFileInfos(&got));
    EXPECT_EQ(got.entries().size(), whole.size()) << c.what;
    EXPECT_EQ(EntryBytes(got.entries()), EntryBytes(whole)) << c.what;
  }
}

// Integers wider than 32 bits arrive with their low 32 bits.
TEST(HandlerFilesTest, WideIdsKeepTheirLow32Bits) {
  HandlerEnv env;
  ASSERT_FALSE(env.cat.Exec("INSERT INTO FileLoadPath(FileLoadPathId, ImportTime, FileRPID, RFilePath, "
                            "RThumbnailPath, FilePath, ThumbnailPath) VALUES (4294967297, '', 2147483648, "
                            "'/r', '/t', '', '')"));
  ASSERT_FALSE(env.db.Refesh());
  std::optional<std::vector<RPCService::RootPath>> roots;
  ASSERT_FALSE(env.impl.GetFileRootPaths(&roots));
  ASSERT_EQ(roots->size(), 1u);
  EXPECT_EQ(roots->at(0).FileLoadPathId, 1);
  EXPECT_EQ(roots->at(0).FileRPID, -2147483648);
  EXPECT_EQ(roots->at(0).RFilePath, "/r");
}

// Deleting removes the catalogue rows, then the thumbnail and the media file,
// and nothing else: not the thumbnail root of a file without a thumbnail,
// not a path the catalogue could not join to a root, not other files.
TEST(HandlerFilesTest, DeleteRemovesOnlyTheFilesOfTheDeletedRows) {
  FilesEnv env;
  thriftservice::ThriftServiceImpl& h = env.impl;
  int64_t keep = env.AddOnDisk("2021-01-01 00:00:00");
  int64_t gone = env.AddOnDisk("2021-01-02 00:00:00");
  int64_t audio = env.AddOnDisk("2021-01-03 00:00:00");
  ASSERT_FALSE(env.cat.Exec("UPDATE MediaFile SET ThumbnailPath='' WHERE FileId=?", {audio}));
  // A row of an unregistered root: its stored path is relative to a root
  // that is gone, and names a file that exists right below the work folder.
  int64_t orphan = env.cat.AddFile("2021-01-04 00:00:00", 0, "", 777);
  ASSERT_FALSE(env.cat.Exec("UPDATE MediaFile SET FilePath=? WHERE FileId=?", {env.work / "orphan.jpg", orphan}));
  testutil::WriteFile(env.work / "orphan.jpg", "o");

  const std::string goneMedia = env.MediaOf(gone), goneThumb = env.ThumbOf(gone);
  Res r;
  ASSERT_FALSE(h.DeleteFileByFileId(static_cast<int32_t>(gone), 12345, &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_FALSE(testutil::Exists(goneMedia));
  EXPECT_FALSE(testutil::Exists(goneThumb));
  EXPECT_TRUE(testutil::Exists(env.MediaOf(keep)));
  EXPECT_TRUE(testutil::Exists(env.ThumbOf(keep)));
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM MediaFile WHERE FileId=?", {gone}), 0);

  const std::string audioMedia = env.MediaOf(audio);
  ASSERT_FALSE(h.DeleteFileByFileId(static_cast<int32_t>(audio), 0, &r));
  EXPECT_FALSE(testutil::Exists(audioMedia));
  EXPECT_TRUE(std::filesystem::is_directory(env.thumbs));

  ASSERT_FALSE(h.DeleteFilesByFileId(static_cast<int32_t>(orphan), 0, &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM MediaFile WHERE FileId=?", {orphan}), 0);
  EXPECT_TRUE(testutil::Exists(env.work / "orphan.jpg"));

  // An id that names no file: answered 0, nothing removed.
  ASSERT_FALSE(h.DeleteFileByFileId(99999, 0, &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_TRUE(testutil::Exists(env.MediaOf(keep)));
}

// Two files sharing one detail go together, with both files on disk.
TEST(HandlerFilesTest, DeleteFilesRemovesEveryFileOfTheDetail) {
  FilesEnv env;
  int64_t a = env.AddOnDisk("2021-01-01 00:00:00");
  int64_t b = env.AddOnDisk("2021-01-02 00:00:00");
  int64_t c = env.AddOnDisk("2021-01-03 00:00:00");
  ASSERT_FALSE(env.cat.Exec("UPDATE File2FileDetail SET FileDetailId=? WHERE FileId=?", {env.cat.DetailOf(a), b}));
  const std::string am = env.MediaOf(a), bm = env.MediaOf(b), at = env.ThumbOf(a), bt = env.ThumbOf(b);
  Res r;
  ASSERT_FALSE(env.impl.DeleteFilesByFileId(static_cast<int32_t>(b), 0, &r));
  EXPECT_EQ(Code(r), 0);
  for (const std::string& p : {am, bm, at, bt}) EXPECT_FALSE(testutil::Exists(p)) << p;
  EXPECT_TRUE(testutil::Exists(env.MediaOf(c)));
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM MediaFile"), 1);
}

// Recycling and restoring change only the state; the files stay on disk.
TEST(HandlerFilesTest, RecycleAndRestoreChangeOnlyTheState) {
  FilesEnv env;
  int64_t a = env.AddOnDisk("2021-01-01 00:00:00");
  auto state = [&] { return env.cat.QueryInt("SELECT FileState FROM MediaFile WHERE FileId=?", {a}); };
  auto others = [&] {
    return env.cat.QueryText("SELECT FileName||FilePath||ThumbnailPath||CreateTime FROM MediaFile WHERE FileId=?", {a});
  };
  const std::string before = others();
  Res r;
  ASSERT_FALSE(env.impl.RemoveFileToRecycleByFileId(static_cast<int32_t>(a), 0, &r));
  EXPECT_EQ(state(), 2);
  ASSERT_FALSE(env.impl.RemoveFileToRecycleByFileId(static_cast<int32_t>(a), 0, &r));
  EXPECT_EQ(state(), 2);
  ASSERT_FALSE(env.impl.RestoreFileFromRecycleByFileId(static_cast<int32_t>(a), 0, &r));
  EXPECT_EQ(Code(r), 0);
  EXPECT_EQ(state(), 1);
  EXPECT_EQ(others(), before);
  EXPECT_TRUE(testutil::Exists(env.MediaOf(a)));
}

// A new detail gets an id and the save's times; saving that id again changes
// the texts and keeps the creation time; an unknown id reads as the empty
// record; FileId never travels back.
TEST(HandlerFilesTest, DetailsSaveAndRead) {
  HandlerEnv env;
  thriftservice::ThriftServiceImpl& h = env.impl;
  int64_t file = env.cat.AddFile("2021-01-01 00:00:00");
  RPCService::FileDetail d;
  d.FileId = static_cast<int32_t>(file);
  d.Title = "t";
  d.Sketch = "s";
  d.FileDetail = "long text";
  d.CreateTime = d.ModifyTime = "19990101000000";
  int32_t id = 0;
  ASSERT_FALSE(h.SaveFileOfDetail(d, &id));
  EXPECT_GT(id, 0);
  std::optional<RPCService::FileDetail> got;
  ASSERT_FALSE(h.GetFileOfDetailById(id, &got));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->FileDetailId, id);
  EXPECT_EQ(got->FileId, 0);
  EXPECT_EQ(got->Title, "t");
  EXPECT_EQ(got->FileDetail, "long text");
  EXPECT_NE(got->CreateTime, "19990101000000");
  EXPECT_EQ(got->CreateTime.size(), 14u);
  const std::string created = got->CreateTime;

  d.FileDetailId = id;
  d.Title = "t2";
  int32_t again = 0;
  ASSERT_FALSE(h.SaveFileOfDetail(d, &again));
  EXPECT_EQ(again, id);
  ASSERT_FALSE(h.GetFileOfDetailById(id, &got));
  EXPECT_EQ(got->Title, "t2");
  EXPECT_EQ(got->CreateTime, created);
  EXPECT_GE(got->ModifyTime, created);

  std::optional<std::map<int32_t, RPCService::FileDetail>> all;
  ASSERT_FALSE(h.GetFileDetails(&all));
  ASSERT_TRUE(all->count(id));
  EXPECT_EQ(all->at(id).FileId, file);

  ASSERT_FALSE(h.GetFileOfDetailById(987654, &got));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->FileDetailId, 0);
  EXPECT_EQ(got->Title, "");
}

}  // namespace
