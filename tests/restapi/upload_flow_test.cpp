// Uploads from announcement to catalogue record: a photo and a video sent in
// chunks (with a stale repeated chunk), the file, its record, label link,
// thumbnail, date and upload mark; what a second announcement answers; files
// complete at their target, content catalogued by an import, same names with
// other content, resuming and restarting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "restapi/UploadFixture.h"
#include "restapi/ZoneScope.h"

namespace {

using linktest::Content;
using linktest::json;
using linktest::Reply;
using linktest::UploadFixture;
using linktest::ZoneScope;

std::string Row(UploadFixture& f, const std::string& md5) {
  return f.fx.QueryText(
      "SELECT FileTypeId||'|'||RootPathId||'|'||FileName||'|'||FileSource||'|'||CreateTime||'|'||ModifyTime||'|'||"
      "FileState||'|'||FileSize||'|'||FilePath||'|'||Isinvalid||'|'||Lat||'|'||Long||'|'||ThumbnailPath "
      "FROM MediaFile WHERE FileMD5=?",
      {md5});
}

std::string LabelOf(UploadFixture& f, const std::string& md5) {
  return f.fx.QueryText(
      "SELECT group_concat(l.FileLabelId) FROM File2Label l JOIN MediaFile m ON m.FileId=l.FileId WHERE m.FileMD5=?",
      {md5});
}

TEST(UploadFlowTest, PhotoAndVideoArriveVerifiedDatedThumbnailedAndCatalogued) {
  ZoneScope zone("UTC0");
  UploadFixture f;
  const std::string auth = f.Login("42");
  ASSERT_TRUE(testutil::MakeJpeg(f.media / "src/photo.jpg", 640, 480));
  ASSERT_TRUE(testutil::MakeVideo(f.media / "src/clip.mp4", 2.0, 320, 240));
  const std::string photo = testutil::ReadFile(f.media / "src/photo.jpg");
  const std::string clip = testutil::ReadFile(f.media / "src/clip.mp4");
  const std::string photoMd5 = util::GetStrMD5(photo, true), clipMd5 = util::GetStrMD5(clip, true);

  // The photo, with a chunk sent twice: the repeat is answered with the
  // count and not written again.
  ASSERT_EQ(f.Announce(auth, "IMG_0001.JPG", photo).Result, 0);
  const int64_t step = static_cast<int64_t>(photo.size() / 3 + 1);
  Reply r = f.Chunk(auth, photo, 0, step);
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(r.FOffset, step);
  r = f.Chunk(auth, photo, 0, step);
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(r.FOffset, step);
  EXPECT_EQ(std::filesystem::file_size(f.PartialOf("42", photo)), static_cast<uintmax_t>(step));
  EXPECT_FALSE(testutil::Exists(f.MonthFolder("42") + "/IMG_0001.JPG")) << "chunks never go to the target";
  f.SendFrom(auth, photo, step, step);
  ASSERT_EQ(f.Upload(auth, "clip.MP4", clip, 50000, {{"FAddDate", "1523000000500"}, {"Latitude", ""},
                                                     {"Longitude", "x"}})
                .Result,
            16);

  // The phone's date as the access time (Linux has no settable creation time),
  // read before anything else reads the file.
  struct stat st {};
  ASSERT_EQ(stat((f.MonthFolder("42") + "/clip.MP4").c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1523000000);
  EXPECT_EQ(st.st_atim.tv_nsec, 500000000);

  // Files byte-equal at their targets, nothing left of the partial files.
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/IMG_0001.JPG"), photo);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/clip.MP4"), clip);
  EXPECT_TRUE(std::filesystem::is_empty(f.DeviceFolder("42") + "/.partial"));

  // The device label, the root path and the records.
  EXPECT_EQ(f.fx.QueryText("SELECT FileLabelId||'|'||FFileLabel||'|'||LabelLevel||'|'||CreateMode||'|'||LabelAttr||"
                           "'|'||LabelType||'|'||IsCanDel||'|'||LabelName||'|'||LabelUUID||'|'||LabelDetail "
                           "FROM FileLabel WHERE LabelType=16"),
            "200000001|200000000|2|2|1|16|1|Phone|42|设备标签,系统生成,不可更改");
  const int64_t root = f.fx.QueryInt("SELECT FileLoadPathId FROM FileLoadPath WHERE RFilePath=? AND RThumbnailPath=?",
                                     {f.up, f.thumbs});
  ASSERT_NE(root, 0);
  const std::string r0 = std::to_string(root);
  EXPECT_EQ(Row(f, photoMd5), "2|" + r0 + "|IMG_0001.JPG|1|2018-04-06 07:33:20|2018-03-25 17:46:40|0|" +
                                  std::to_string(photo.size()) + "|/Phone(42)/2018-04/IMG_0001.JPG|1|45500000|"
                                  "-122419400|/Phone(42)/2018-04/" + photoMd5 + ".png");
  EXPECT_EQ(Row(f, clipMd5), "113|" + r0 + "|clip.MP4|1|2018-04-06 07:33:20|2018-03-25 17:46:40|0|" +
                                 std::to_string(clip.size()) + "|/Phone(42)/2018-04/clip.MP4|1|0|0|/Phone(42)/2018-04/" +
                                 clipMd5 + ".png");
  EXPECT_EQ(LabelOf(f, photoMd5), "200000001");
  EXPECT_EQ(LabelOf(f, clipMd5), "200000001");
  EXPECT_EQ(f.fx.QueryInt("SELECT count(*) FROM FileDetail"), 2);

  // Thumbnails within 320x240, named by the MD5 below the thumbnail root.
  for (const std::string* content : {&photo, &clip}) {
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(testutil::PngSize(f.ThumbOf("42", *content), &w, &h));
    EXPECT_LE(w, 320u);
    EXPECT_LE(h, 240u);
    EXPECT_TRUE(w == 320u || h == 240u) << w << "x" << h;
  }

  // The upload mark and the last-upload query.
  EXPECT_EQ(f.fx.QueryText("SELECT FileLableId||'|'||AlbumName||'|'||LastFileTimestamp||'|'||UploadTimestamp "
                           "FROM LastUploadFileTimestamp WHERE ClientUUID='42'"),
            "200000001|42|1523000000500|1523000000500");
  json q = {{"SvrUUID", util::GetSvrUUID()}, {"AuthCode", auth}};
  EXPECT_EQ(f.Call("POST", "/uploadquery", q.dump()).body, R"({"LUFTimestamp":"1523000000500","Result":0})");
  f.Restart();
  EXPECT_EQ(f.Call("POST", "/uploadquery", q.dump()).body, R"({"LUFTimestamp":"1523000000500","Result":0})");
}

// An uploaded photo's thumbnail is turned upright by its EXIF orientation,
// as an import turns it: each of the eight as the converter's -auto-orient
// shows it.
TEST(UploadFlowTest, EveryOrientationOfAnUploadedPhotoIsShownUpright) {
  ZoneScope zone("UTC0");
  UploadFixture f;
  f.tp.ExivDll.Init(testutil::BinaryDir() + "/libexiv");
  f.Restart();
  const std::string auth = f.Login("42");
  for (uint32_t o = 1; o <= 8; ++o) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    const std::string source = f.media / ("src/o" + std::to_string(o) + ".jpg");
    ASSERT_TRUE(testutil::MakeQuadrantJpeg(source, 120, 80));
    ASSERT_TRUE(testutil::SetExif(source, {"set Exif.Image.Orientation " + std::to_string(o)}));
    const std::string want = f.media / ("want" + std::to_string(o) + ".png");
    ASSERT_EQ(testutil::Run({testutil::kConvert, source, "-auto-orient", "-resize", "320x240", want}).exit_code, 0);
    const std::string photo = testutil::ReadFile(source);
    ASSERT_EQ(f.Upload(auth, "IMG_" + std::to_string(o) + ".JPG", photo).Result, 16);
    uint32_t ww = 0, wh = 0, w = 0, h = 0;
    ASSERT_TRUE(testutil::PngSize(want, &ww, &wh));
    ASSERT_TRUE(testutil::PngSize(f.ThumbOf("42", photo), &w, &h));
    EXPECT_EQ(w, ww);
    EXPECT_EQ(h, wh);
    EXPECT_EQ(testutil::Quadrants(f.ThumbOf("42", photo)), testutil::Quadrants(want));
  }
}

TEST(UploadFlowTest, AnnouncedAgainAnswers15AndRemakesAMissingThumbnail) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  ASSERT_TRUE(testutil::MakeJpeg(f.media / "src/p.jpg", 400, 300));
  const std::string photo = testutil::ReadFile(f.media / "src/p.jpg");
  ASSERT_EQ(f.Upload(auth, "p.jpg", photo).Result, 16);
  std::filesystem::remove(f.ThumbOf("42", photo));
  // Any name, any method, another add date: the content is on the server.
  Reply r = f.Announce(auth, "other.jpg", photo, {{"Method", "x"}, {"FAddDate", "1600000000000"}});
  EXPECT_EQ(r.Result, 15);
  EXPECT_EQ(r.FOffset, 0);
  EXPECT_TRUE(testutil::Exists(f.ThumbOf("42", photo)));
  EXPECT_EQ(f.Rows(), 1);
  EXPECT_EQ(f.fx.QueryText("SELECT LastFileTimestamp FROM LastUploadFileTimestamp"), "1600000000000");
  // A different size is not the same file: a new upload starts.
  EXPECT_EQ(f.Announce(auth, "p.jpg", photo, {{"FTSize", 5}}).Result, 0);
}

TEST(UploadFlowTest, CompleteAtItsTargetIsCataloguedInPlace) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  const std::string content = Content(5000, 1);
  testutil::WriteFile(f.MonthFolder("42") + "/a.jpg", content);
  Reply r = f.Announce(auth, "a.jpg", content, {{"Method", "anything"}});
  EXPECT_EQ(r.Result, 15);
  EXPECT_EQ(r.FOffset, 0);
  EXPECT_EQ(f.fx.QueryText("SELECT FilePath||'|'||FileName||'|'||FileSource FROM MediaFile"),
            "/Phone(42)/2018-04/a.jpg|a.jpg|1");
  EXPECT_EQ(LabelOf(f, util::GetStrMD5(content, true)), "200000001");
  EXPECT_EQ(f.Uploads(), 0u);
  EXPECT_FALSE(testutil::Exists(f.DeviceFolder("42") + "/.partial"));
  // The same name with other content there: an upload opens, and the old
  // file stays.
  // Another method for content that is not here: answered 0 with nothing
  // opened beyond the device folder.
  std::filesystem::remove_all(f.MonthFolder("42"));
  Reply other = f.Announce(auth, "new.jpg", content.substr(2), {{"Method", "upload_requests"}});
  EXPECT_EQ(other.Result, 0);
  EXPECT_EQ(other.FOffset, 0);
  EXPECT_EQ(f.Uploads(), 0u);
  EXPECT_FALSE(testutil::Exists(f.MonthFolder("42")));
  EXPECT_TRUE(testutil::Exists(f.DeviceFolder("42")));
  testutil::WriteFile(f.MonthFolder("42") + "/b.jpg", "old");
  EXPECT_EQ(f.Announce(auth, "b.jpg", content.substr(1)).Result, 0);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/b.jpg"), "old");
}

TEST(UploadFlowTest, ImportedContentAnswers15WhilePresentAndMovesToTheUploadOnceGone) {
  ZoneScope zone("UTC0");
  UploadFixture f;
  const std::string auth = f.Login("42");
  const std::string content = Content(3000, 2);
  const std::string md5 = util::GetStrMD5(content, true);
  testutil::WriteFile(f.media / "lib/x.jpg", content);
  ASSERT_FALSE(f.fx.Exec("INSERT INTO FileLoadPath(FileLoadPathId, ImportTime, FileRPID, RFilePath, RThumbnailPath, "
                         "FilePath, ThumbnailPath) VALUES (7, '', 0, ?, ?, '', '')",
                         {f.media / "lib", f.media / "libthumbs"}));
  f.db.Refesh().ok();
  const int64_t id = f.fx.AddFile("2001-02-03 04:05:06", 0, md5, 7);
  ASSERT_FALSE(f.fx.Exec("UPDATE MediaFile SET FilePath='/x.jpg', FileSize=? WHERE FileId=?",
                         {static_cast<int64_t>(content.size()), id}));
  f.fx.AddLabel(5, 0, 0, "Holiday");
  f.fx.Link(5, id);

  EXPECT_EQ(f.Announce(auth, "x.jpg", content).Result, 15);
  EXPECT_EQ(f.fx.QueryInt("SELECT RootPathId FROM MediaFile"), 7) << "nothing moved while it is present";

  std::filesystem::remove(f.media / "lib/x.jpg");
  ASSERT_EQ(f.Upload(auth, "x.jpg", content).Result, 16);
  EXPECT_EQ(f.Rows(), 1);
  EXPECT_EQ(f.fx.QueryText("SELECT FileId||'|'||FileState||'|'||RootPathId||'|'||FilePath||'|'||FileName||'|'||"
                           "CreateTime||'|'||ModifyTime||'|'||FileSource FROM MediaFile"),
            std::to_string(id) + "|1|" + std::to_string(f.Device(auth).UploadRootPathId) +
                "|/Phone(42)/2018-04/x.jpg|x.jpg|2001-02-03 04:05:06|2018-04-06 07:33:20|0");
  EXPECT_EQ(LabelOf(f, md5), "5") << "labels kept, no device label added";
}

TEST(UploadFlowTest, SameNameOtherContentSameMonthKeepsBothFiles) {
  UploadFixture f;
  const std::string auth = f.Login("42");
  const std::string a = Content(2000, 3), b = Content(2100, 4), c = Content(2200, 5);
  ASSERT_EQ(f.Upload(auth, "IMG.JPG", a).Result, 16);
  ASSERT_EQ(f.Upload(auth, "IMG.JPG", b).Result, 16);
  ASSERT_EQ(f.Upload(auth, "IMG.JPG", c, 1000).Result, 16);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/IMG.JPG"), a);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/IMG(2).JPG"), b);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/IMG(3).JPG"), c);
  EXPECT_EQ(f.fx.QueryText("SELECT group_concat(FileName||'|'||FilePath, ';') FROM "
                           "(SELECT * FROM MediaFile ORDER BY FileId)"),
            "IMG.JPG|/Phone(42)/2018-04/IMG.JPG;IMG(2).JPG|/Phone(42)/2018-04/IMG(2).JPG;"
            "IMG(3).JPG|/Phone(42)/2018-04/IMG(3).JPG");
}

TEST(UploadFlowTest, ResumeRestartAndLeftoversOfAnEarlierRun) {
  UploadFixture f;
  std::string auth = f.Login("42");
  const std::string content = Content(10000, 6);
  const std::string partial = f.PartialOf("42", content);
  ASSERT_EQ(f.Announce(auth, "r.jpg", content).Result, 0);
  ASSERT_EQ(f.Chunk(auth, content, 0, 4000).FOffset, 4000);
  // Announced again, by another name or device: the offset received so far.
  const std::string other = f.Login("43");
  Reply r = f.Announce(other, "renamed.jpg", content);
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(r.FOffset, 4000);
  // FReset 1: back to 0, no partial data left.
  r = f.Announce(auth, "r.jpg", content, {{"FReset", 1}});
  EXPECT_EQ(r.FOffset, 0);
  EXPECT_FALSE(testutil::Exists(partial));
  ASSERT_EQ(f.Chunk(auth, content, 0, 6000).FOffset, 6000);

  // After a restart the partial file resumes at its size.
  f.Restart();
  r = f.Announce(auth, "r.jpg", content);
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(r.FOffset, 6000);
  f.SendFrom(auth, content, 6000, 3000);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/r.jpg"), content);

  // A leftover not shorter than the file cannot be its start: removed first.
  // FReset 1 without an entry removes a leftover too.
  const std::string next = Content(3000, 7);
  for (const json& extra : {json{{"FTSize", 3000}}, json{{"FReset", 1}}}) {
    f.Restart();
    testutil::WriteFile(f.PartialOf("42", next), extra.contains("FReset") ? next.substr(0, 100) : next + "x");
    r = f.Announce(auth, "n.jpg", next, extra);
    EXPECT_EQ(r.Result, 0);
    EXPECT_EQ(r.FOffset, 0);
    EXPECT_FALSE(testutil::Exists(f.PartialOf("42", next)));
  }
  f.SendFrom(auth, next, 0, 1000);
  EXPECT_EQ(testutil::ReadFile(f.MonthFolder("42") + "/n.jpg"), next);
}

TEST(UploadFlowTest, CatalogueJoinsItsPathsBackToTheFilesWithOrWithoutTrailingSeparators) {
  for (bool trailing : {false, true}) {
    UploadFixture f(trailing);
    const std::string auth = f.Login("42");
    const std::string content = Content(700, 8);
    ASSERT_EQ(f.Upload(auth, "j.jpg", content).Result, 16);
    datalayer::FileInfo rec;
    bool found = false;
    ASSERT_FALSE(f.db.IsFileInfoExist(util::GetStrMD5(content, true), &rec, &found));
    ASSERT_TRUE(found);
    EXPECT_EQ(rec.FilePath, f.MonthFolder("42") + "/j.jpg") << trailing;
    EXPECT_EQ(rec.ThumbnailPath, f.ThumbOf("42", content)) << trailing;
    EXPECT_EQ(f.fx.QueryText("SELECT FilePath FROM MediaFile"),
              trailing ? "Phone(42)/2018-04/j.jpg" : "/Phone(42)/2018-04/j.jpg");
  }
}

}  // namespace
