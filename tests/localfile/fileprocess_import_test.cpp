// End-to-end imports over real media files, with the real tools and the
// built metadata library.
#include <gtest/gtest.h>

#include "localfile/toolargs.h"
#include <nlohmann/json.hpp>

#include <filesystem>

#include "localfile/fileprocess_env.h"
#include "support/HeifFixture.h"
#include "localfile/toolargs.h"

using importtest::ImportEnv;
using importtest::SetMtime;
using importtest::Snapshot;

namespace {

const char* kOld = "2015-06-07 08:09:10";

void ExpectPng(const std::string& path, uint32_t boxW, uint32_t boxH, uint32_t* w = nullptr,
               uint32_t* h = nullptr) {
  uint32_t pw = 0, ph = 0;
  ASSERT_TRUE(testutil::PngSize(path, &pw, &ph)) << path;
  EXPECT_LE(pw, boxW) << path;
  EXPECT_LE(ph, boxH) << path;
  EXPECT_TRUE(pw == boxW || ph == boxH) << path << " " << pw << "x" << ph;
  if (w) *w = pw;
  if (h) *h = ph;
}

int64_t FileMtimeNs(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

}  // namespace

TEST(ImportTest, TreeOfEveryKindThenSecondRun) {
  ImportEnv env;
  const std::string m = env.media;
  // A landscape photo turned by its orientation, with an earlier capture
  // time and a position; a portrait photo whose capture time is later than
  // its file; a video; a raw photo directly in the root; audio; unknown files.
  ASSERT_TRUE(importtest::Jpeg(m + "/2018/land.jpg", 64, 48));
  ASSERT_TRUE(testutil::SetExif(m + "/2018/land.jpg",
                                {"set Exif.Photo.DateTimeOriginal 2010:01:02 03:04:05",
                                 "set Exif.Image.Orientation 6",
                                 "set Exif.GPSInfo.GPSLatitude 12/1 30/1 3650/100",
                                 "set Exif.GPSInfo.GPSLatitudeRef S",
                                 "set Exif.GPSInfo.GPSLongitude 98/1 15/1 0/1",
                                 "set Exif.GPSInfo.GPSLongitudeRef E"}));
  ASSERT_TRUE(importtest::Jpeg(m + "/2018/port.jpg", 48, 64));
  ASSERT_TRUE(testutil::SetExif(m + "/2018/port.jpg",
                                {"set Exif.Photo.DateTimeOriginal 2020:01:01 00:00:00"}));
  ASSERT_TRUE(importtest::Video(m + "/2018/clip.mp4", 2.5, 160, 120));
  ASSERT_TRUE(importtest::Jpeg(env.work / "preview.jpg", 80, 60));
  ASSERT_TRUE(testutil::MakeDng(m + "/raw.dng", env.work / "preview.jpg"));
  testutil::WriteFile(m + "/music/song.mp3", "ID3 not really audio");
  testutil::WriteFile(m + "/notes.txt", "n");
  testutil::WriteFile(m + "/music/cover.xyz", "x");
  for (const char* f : {"/2018/land.jpg", "/2018/port.jpg", "/2018/clip.mp4", "/raw.dng",
                        "/music/song.mp3"})
    SetMtime(m + f, kOld);
  const auto before = Snapshot(m);

  env.Run();

  localfile::LoadProgress p = env.tp.GetProgress();
  EXPECT_EQ(p.TPState, localfile::kLoadFinished);
  EXPECT_EQ(p.StartReason, 0);
  EXPECT_EQ(p.TotalDirs, 3);
  EXPECT_EQ(p.TotalMediaFiles, 5);
  EXPECT_EQ(p.ProcMediaFiles, 5);
  EXPECT_EQ(p.TotalImageFiles, 3);
  EXPECT_EQ(p.TotalVideoFiles, 1);
  EXPECT_EQ(p.TotalAudioFiles, 1);
  EXPECT_EQ(p.TotalUnknownFiles, 2);
  EXPECT_EQ(p.ProcUnknownFiles, 2);
  EXPECT_EQ(p.CurProcFileName, m + "/raw.dng");
  EXPECT_EQ(p.SrcRootPath, m);

  EXPECT_EQ(env.Rows(), 5);
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM FileLoadPath WHERE RFilePath=? AND "
                             "RThumbnailPath=?",
                             {m, env.thumbs}),
            1);
  const std::string landMd5 = util::GetFileMD5Str(m + "/2018/land.jpg");
  EXPECT_EQ(env.Col("FilePath", "land.jpg"), "/2018/land.jpg");
  EXPECT_EQ(env.Col("ThumbnailPath", "land.jpg"), "/2018/" + landMd5 + ".png");
  EXPECT_EQ(env.Col("FileMD5", "land.jpg"), landMd5);
  EXPECT_EQ(env.Col("CreateTime", "land.jpg"), "2010-01-02 03:04:05");
  EXPECT_EQ(env.Col("ModifyTime", "land.jpg"), kOld);
  EXPECT_EQ(env.Col("CAST(FileSize AS TEXT)", "land.jpg"),
            std::to_string(std::filesystem::file_size(m + "/2018/land.jpg")));
  EXPECT_EQ(env.Col("Isinvalid||','||Lat||','||Long", "land.jpg"), "1,-12510138,98250000");
  EXPECT_EQ(env.Col("CreateTime", "port.jpg"), kOld);  // the capture time is later
  EXPECT_EQ(env.Col("Isinvalid||','||Lat||','||Long", "port.jpg"), "0,0,0");
  EXPECT_EQ(env.Col("FileTypeId||','||FileSource||','||FileState", "clip.mp4"), "113,0,0");
  const std::string rawMd5 = util::GetFileMD5Str(m + "/raw.dng");
  EXPECT_EQ(env.Col("ThumbnailPath", "raw.dng"), "//" + rawMd5 + ".png");
  EXPECT_EQ(env.Col("FilePath", "song.mp3"), "/music/song.mp3");
  EXPECT_EQ(env.Col("ThumbnailPath", "song.mp3"), "");
  EXPECT_EQ(env.Col("CreateTime", "song.mp3"), kOld);

  // Thumbnails: the landscape photo turned upright in the landscape box, the
  // portrait photo in the portrait box, the video in the landscape box.
  uint32_t w = 0, h = 0;
  ExpectPng(env.thumbs + "/2018/" + landMd5 + ".png", 512, 384, &w, &h);
  EXPECT_LT(w, h);
  const std::string portThumb =
      env.thumbs + "/2018/" + util::GetFileMD5Str(m + "/2018/port.jpg") + ".png";
  ExpectPng(portThumb, 384, 512);
  const std::string clipThumb =
      env.thumbs + "/2018/" + util::GetFileMD5Str(m + "/2018/clip.mp4") + ".png";
  ExpectPng(clipThumb, 512, 384);
  ExpectPng(env.thumbs + "//" + rawMd5 + ".png", 384, 512);
  EXPECT_FALSE(testutil::Exists(env.thumbs + "/music"));

  EXPECT_EQ(env.tp.TaskResultFile(), "");  // nothing was duplicated or moved
  EXPECT_EQ(Snapshot(m), before);

  // A second run adds nothing and remakes only the missing thumbnail.
  const std::string dump = env.cat.Dump();
  std::filesystem::remove(portThumb);
  const int64_t clipStamp = FileMtimeNs(clipThumb);
  env.Run();
  EXPECT_EQ(env.cat.Dump(), dump);
  ExpectPng(portThumb, 384, 512);
  EXPECT_EQ(FileMtimeNs(clipThumb), clipStamp);
  p = env.tp.GetProgress();
  EXPECT_EQ(p.ProcMediaFiles, 5);
  EXPECT_EQ(p.TotalImageFiles, 3);
  EXPECT_EQ(p.TotalAudioFiles, 1);
  EXPECT_EQ(Snapshot(m), before);
}

TEST(ImportTest, DuplicatesAndMovesFollowTheCatalogue) {
  ImportEnv env;
  const std::string m = env.media;
  // One content at three places: A catalogued first, B modified later (a
  // duplicate), C modified earlier (the record moves to it).
  ASSERT_TRUE(importtest::Jpeg(m + "/a/A.jpg", 40, 30));
  std::filesystem::create_directories(m + "/b");
  std::filesystem::create_directories(m + "/c");
  std::filesystem::copy_file(m + "/a/A.jpg", m + "/b/B.jpg");
  std::filesystem::copy_file(m + "/a/A.jpg", m + "/c/C.jpg");
  SetMtime(m + "/a/A.jpg", "2016-01-01 00:00:00");
  SetMtime(m + "/b/B.jpg", "2016-01-01 00:00:01");
  SetMtime(m + "/c/C.jpg", "2015-12-31 23:59:59");
  const std::string md5 = util::GetFileMD5Str(m + "/a/A.jpg");
  const auto before = Snapshot(m);

  env.Run();

  ASSERT_EQ(env.Rows(), 1);
  const std::string id = env.cat.QueryText("SELECT CAST(FileId AS TEXT) FROM MediaFile");
  EXPECT_EQ(env.Col("FilePath", "C.jpg"), "/c/C.jpg");
  EXPECT_EQ(env.Col("ThumbnailPath", "C.jpg"), "/c/" + md5 + ".png");
  EXPECT_EQ(env.Col("ModifyTime", "C.jpg"), "2015-12-31 23:59:59");
  ExpectPng(env.thumbs + "/c/" + md5 + ".png", 512, 384);
  EXPECT_EQ(env.tp.GetProgress().ThumbnailFileName, env.thumbs + "/c/" + md5 + ".png");

  const std::string report = env.app + "/dfile/dfile.json";
  ASSERT_EQ(env.tp.TaskResultFile(), report);
  auto j = nlohmann::json::parse(testutil::ReadFile(report));
  EXPECT_EQ(j["name"], "duplicateFile");
  EXPECT_EQ(j["srcpath"], m);
  EXPECT_EQ(j["totalimagefiles"], 3);
  EXPECT_TRUE(j["unknownfiles"].is_null());
  ASSERT_EQ(j["files"].size(), 1u);
  EXPECT_EQ(j["files"][0]["filemd5"], md5);
  const auto& list = j["files"][0]["filelist"];
  ASSERT_EQ(list.size(), 3u);
  const std::vector<std::pair<std::string, std::string>> want = {
      {m + "/a/A.jpg", "no"}, {m + "/b/B.jpg", "no"}, {m + "/c/C.jpg", "ok"}};
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(list[i]["path"], want[i].first);
    EXPECT_EQ(list[i]["reserve"], want[i].second);
    EXPECT_EQ(list[i]["type"], 1);
  }
  EXPECT_EQ(Snapshot(m), before);

  // The catalogued copy goes away while it lies in the recycle bin: the next
  // run moves the same record (same id) to the first copy it meets, which
  // takes it out of the bin, and B stays a duplicate of it.
  std::filesystem::remove(m + "/c/C.jpg");
  ASSERT_FALSE(env.cat.Exec("UPDATE MediaFile SET FileState=2"));
  env.Run();
  ASSERT_EQ(env.Rows(), 1);
  EXPECT_EQ(env.cat.QueryText("SELECT CAST(FileId AS TEXT) FROM MediaFile"), id);
  EXPECT_EQ(env.cat.QueryInt("SELECT FileState FROM MediaFile"), 1);
  EXPECT_EQ(env.Col("FilePath", "A.jpg"), "/a/A.jpg");
  j = nlohmann::json::parse(testutil::ReadFile(report));
  const auto& list2 = j["files"][0]["filelist"];
  ASSERT_EQ(list2.size(), 3u);
  EXPECT_EQ(list2[0]["path"], m + "/c/C.jpg");
  EXPECT_EQ(list2[0]["reserve"], "no");
  EXPECT_EQ(list2[1]["path"], m + "/a/A.jpg");
  EXPECT_EQ(list2[1]["reserve"], "ok");
  EXPECT_EQ(list2[2]["path"], m + "/b/B.jpg");
  EXPECT_EQ(list2[2]["reserve"], "no");
}

TEST(ImportTest, ExtensionChangeNeverTakesAnotherFilesName) {
  // A type whose files are renamed to another extension.
  ImportEnv env([](testutil::CatalogueFixture& cat) {
    ASSERT_FALSE(cat.Exec("INSERT INTO FileType(FileTypeId, FileAttr, FileType, FileThumb, "
                          "FileChangeType, ChangedExtName, FileTypeName, FileExName, "
                          "FileTypeDetail) VALUES (30,1,1,1,1,'jpg','JPEG image','jpe','')"));
  });
  const std::string m = env.media;
  ASSERT_TRUE(importtest::Jpeg(m + "/s/x.jpe", 30, 20));
  ASSERT_TRUE(importtest::Jpeg(m + "/s/x.jpg", 20, 30));
  ASSERT_TRUE(importtest::Jpeg(m + "/s/y.jpe", 31, 20));
  testutil::WriteFile(m + "/outside.mp3", "not below the sub-path");
  auto before = Snapshot(m);

  env.Run("/s");

  // y.jpe was renamed; x.jpe keeps its name because x.jpg exists.
  auto after = Snapshot(m);
  EXPECT_FALSE(testutil::Exists(m + "/s/y.jpe"));
  EXPECT_EQ(after["/s/y.jpg"], before["/s/y.jpe"]);
  before.erase("/s/y.jpe");
  after.erase("/s/y.jpg");
  after.erase("/s");  // the rename touched the folder
  before.erase("/s");
  EXPECT_EQ(after, before);

  EXPECT_EQ(env.Rows(), 3);
  EXPECT_EQ(env.Col("FilePath", "x.jpe"), "/s/x.jpe");
  EXPECT_EQ(env.Col("FilePath", "x.jpg"), "/s/x.jpg");
  EXPECT_EQ(env.Col("FilePath", "y.jpg"), "/s/y.jpg");
  EXPECT_EQ(env.Col("CAST(FileTypeId AS TEXT)", "x.jpe"), "30");
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(DISTINCT FileMD5) FROM MediaFile"), 3);
  EXPECT_EQ(env.tp.GetProgress().TotalMediaFiles, 3);
}

TEST(ImportTest, RunsWithoutMediaFiles) {
  ImportEnv env;
  // Only unknown files: counted and listed, nothing catalogued, no root-path
  // row, no report (unknown files alone do not make one).
  testutil::WriteFile(env.media + "/a.txt", "a");
  testutil::WriteFile(env.media + "/b/c.doc", "c");
  env.Run();
  auto p = env.tp.GetProgress();
  EXPECT_EQ(p.TotalUnknownFiles, 2);
  EXPECT_EQ(p.ProcUnknownFiles, 2);
  EXPECT_EQ(p.TotalMediaFiles, 0);
  EXPECT_EQ(env.Rows(), 0);
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM FileLoadPath"), 0);
  EXPECT_FALSE(testutil::Exists(env.app + "/dfile"));

  // A walk root that does not exist ends the walk; the run still finishes.
  ASSERT_FALSE(env.tp.StartLoadFiles(1, env.media, "/missing"));
  env.WaitIdle();
  p = env.tp.GetProgress();
  EXPECT_EQ(p.TPState, localfile::kLoadFinished);
  EXPECT_EQ(p.TotalUnknownFiles, 0);
  EXPECT_EQ(p.ProcMediaFiles, 0);
}

TEST(ImportTest, MissingLibraryOrConverter) {
  ImportEnv env;
  const std::string m = env.media;
  testutil::WriteFile(m + "/a.mp3", "audio a");
  ASSERT_TRUE(importtest::Jpeg(m + "/b.jpg", 40, 30));
  testutil::WriteFile(m + "/c.mp3", "audio c");

  // Without the metadata library the first photo ends the run as a fault:
  // what came before it is catalogued, nothing after it.
  testutil::TempDir empty;
  env.tp.ExivDll.Init(empty.path());
  env.Run();
  auto p = env.tp.GetProgress();
  EXPECT_EQ(p.TPState, localfile::kLoadFinished);
  EXPECT_EQ(p.StartReason, 0);
  EXPECT_EQ(p.ProcMediaFiles, 2);
  EXPECT_EQ(env.Rows(), 1);
  EXPECT_EQ(env.Col("FilePath", "a.mp3"), "/a.mp3");

  // Without the converter the run goes on: every file is catalogued, the
  // photo gets no thumbnail.
  env.tp.ExivDll.Init(testutil::BinaryDir() + "/libexiv");
  env.tp.ImageConvert = env.work / "no-such-convert";
  env.Run();
  EXPECT_EQ(env.Rows(), 3);
  EXPECT_EQ(env.tp.GetProgress().ProcMediaFiles, 3);
  const std::string thumb = env.thumbs + "/" + env.Col("ThumbnailPath", "b.jpg");
  EXPECT_FALSE(testutil::Exists(thumb));

  // With both back, the next run makes the missing thumbnail (in the
  // landscape box: the photo's size is read although it has no capture time).
  env.tp.ImageConvert = testutil::kConvert;
  env.Run();
  EXPECT_EQ(env.Rows(), 3);
  ExpectPng(thumb, 512, 384);
}

TEST(ImportTest, ThumbnailBoxesAndToolArguments) {
  ImportEnv env({}, 1);  // one tool at a time: the calls are recorded in order
  const std::string m = env.media;
  const std::string log = env.work / "tools.log";
  testutil::WriteRecordingTool(env.work / "convert.exe", "convert", log);
  testutil::WriteRecordingTool(env.work / "ffmpeg.exe", "ffmpeg", log);
  env.tp.ImageConvert = env.work / "convert.exe";
  env.tp.VideoConvert = env.work / "ffmpeg.exe";
  // A portrait photo, then a video (always the landscape box), then a
  // landscape photo turned by orientation 8.
  ASSERT_TRUE(importtest::Jpeg(m + "/a.jpg", 30, 40));
  ASSERT_TRUE(importtest::Video(m + "/b.mp4", 2, 64, 48));
  ASSERT_TRUE(importtest::Jpeg(m + "/c.jpg", 40, 30));
  ASSERT_TRUE(testutil::SetExif(m + "/c.jpg", {"set Exif.Image.Orientation 8",
                                               "set Exif.Photo.DateTimeOriginal 2011:01:01 00:00:00"}));
  // A pipe with a media name is skipped unread instead of blocking the run.
  ASSERT_EQ(mkfifo((m + "/d.mp3").c_str(), 0644), 0);
  env.Run();

  auto thumb = [&](const char* name) {
    return env.thumbs + "//" + util::GetFileMD5Str(m + "/" + name) + ".png";
  };
  // Each tool writes beside the thumbnail under a temporary name, and reads
  // the file handed to it as descriptor 3, never by its name. The photos are
  // too small to be shrunk while decoding; the video's frame is scaled by the
  // video tool, and as the recording tool writes no frame, the converter then
  // runs on the thumbnail's own file.
  const std::string out = env.thumbs + "//.thumb-N.png";
  const std::string in = "/dev/fd/3";
  (void)thumb;
  const std::string png = "-define\npng:compression-level=" + std::to_string(localfile::kPngCompressionLevel) + "\n";
  std::string frame = "ffmpeg\n";
  for (const std::string& a : localfile::VideoFrameArgs(in, 512, 384, out)) frame += a + "\n";
  const std::string want =
      "convert\n" + in + "\n-resize\n384x512\n+profile\n*\n" + png + out + "\n--\n" + frame + "--\n" +
      "convert\n" + in + "\n-resize\n512x384\n+profile\n*\n" + png + out + "\n--\n" + "convert\n" + in +
      "\n-rotate\n-90\n-resize\n512x384\n" + "+profile\n*\n" + png + out + "\n--\n";
  EXPECT_EQ(testutil::MaskToolTempNames(testutil::ReadFile(log)), want);
  EXPECT_EQ(env.Rows(), 3);
  EXPECT_EQ(env.tp.GetProgress().ProcMediaFiles, 4);
  EXPECT_EQ(env.tp.GetProgress().SpecialFiles, 1);  // named apart, not among the skipped entries
  EXPECT_EQ(env.tp.GetProgress().SkippedEntries, 0);
}

TEST(ImportTest, CaptureTimeUsedOnlyWhenItIsAnEarlierDateTime) {
  ImportEnv env;
  const std::string m = env.media;
  struct Case {
    std::vector<std::string> tags;
    const char* want;
  };
  auto original = [](const std::string& text) { return "set Exif.Photo.DateTimeOriginal Ascii " + text; };
  // A camera whose clock was never set writes zeros: that is no capture time.
  const Case cases[] = {
      {{original("2010:01:02 03:04:05")}, "2010-01-02 03:04:05"},
      {{original("0000:00:00 00:00:00")}, kOld},
      {{original("2030:01:01 00:00:00")}, kOld},
      {{original("2010:01:02")}, kOld},
      // The capture time before the last change.
      {{"set Exif.Image.DateTime 2014:01:01 00:00:00", original("2010:01:02 03:04:05")}, "2010-01-02 03:04:05"},
      {{"set Exif.Image.DateTime 2014:01:01 00:00:00"}, "2014-01-01 00:00:00"},
      // An editor's export: XMP or IPTC only, the time as written.
      {{"set Xmp.exif.DateTimeOriginal 2011-02-03T04:05:06+09:00"}, "2011-02-03 04:05:06"},
      {{"set Xmp.photoshop.DateCreated 2011-02-03"}, "2011-02-03 00:00:00"},
      {{"set Xmp.exif.DateTimeOriginal 2011-02-30T04:05:06", "set Exif.Image.DateTime 2014:01:01 00:00:00"},
       "2014-01-01 00:00:00"},
      {{"set Xmp.xmp.CreateDate 03/02/2011"}, kOld},
      {{"set Iptc.Application2.DateCreated 2012-03-04", "set Iptc.Application2.TimeCreated 05:06:07-05:00"},
       "2012-03-04 05:06:07"},
      // Later than the file's own times: the file's time stays.
      {{"set Xmp.exif.DateTimeOriginal 2031-01-01T00:00:00Z"}, kOld},
      {{"set Iptc.Application2.DateCreated 2031-01-01"}, kOld},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "p" + std::to_string(n) + ".jpg";
    ASSERT_TRUE(importtest::Jpeg(m + "/" + name, 10 + n, 10));
    ASSERT_TRUE(testutil::SetExif(m + "/" + name, c.tags));
    SetMtime(m + "/" + name, kOld);
    ++n;
  }
  env.Run();
  n = 0;
  for (const Case& c : cases)
    EXPECT_EQ(env.Col("CreateTime", "p" + std::to_string(n++) + ".jpg"), c.want) << c.tags.front();
}

// A phone's HEIC is dated, placed and shown as it is shown on the phone:
// turned once, by its rotation box; each JPEG orientation's thumbnail is
// what the converter's -auto-orient shows.
TEST(ImportTest, HeicAndEveryOrientationShownUpright) {
  ImportEnv env;
  const std::string m = env.media;
  ASSERT_TRUE(testutil::MakeQuadrantJpeg(env.work / "wide.jpg", 128, 64));
  ASSERT_EQ(testutil::Run({testutil::kConvert, env.work / "wide.jpg", env.work / "plain.heic"}).exit_code, 0);
  ASSERT_TRUE(importtest::Jpeg(env.work / "exif.jpg", 8, 8));
  ASSERT_TRUE(testutil::SetExif(env.work / "exif.jpg",
                                {"set Exif.Photo.DateTimeOriginal 2019:05:06 07:08:09", "set Exif.Image.Make Apple",
                                 "set Exif.Image.Orientation 6", "set Exif.GPSInfo.GPSLatitude 37/1 20/1 0/1",
                                 "set Exif.GPSInfo.GPSLatitudeRef N", "set Exif.GPSInfo.GPSLongitude 122/1 1/1 30/1",
                                 "set Exif.GPSInfo.GPSLongitudeRef W"}));
  ASSERT_TRUE(testutil::EditHeif(env.work / "plain.heic", m + "/IMG_0001.HEIC",
                                 {env.work / "exif.jpg", 1, testutil::HeifLayout::kBaseOffsets}));
  for (uint32_t o = 1; o <= 8; ++o) {
    const std::string photo = m + "/o" + std::to_string(o) + ".jpg";
    ASSERT_TRUE(testutil::MakeQuadrantJpeg(photo, 120, 80));
    ASSERT_TRUE(testutil::SetExif(photo, {"set Exif.Image.Orientation " + std::to_string(o)}));
  }
  SetMtime(m + "/IMG_0001.HEIC", "2023-01-01 00:00:00");  // copied later than it was taken

  env.Run();

  EXPECT_EQ(env.Col("CreateTime", "IMG_0001.HEIC"), "2019-05-06 07:08:09");
  EXPECT_EQ(env.Col("Isinvalid||','||Lat||','||Long", "IMG_0001.HEIC"), "1,37333333,-122025000");
  const std::string heicThumb = env.thumbs + "/" + util::GetFileMD5Str(m + "/IMG_0001.HEIC") + ".png";
  const std::string heicWant = env.work / "heic-want.png";
  ASSERT_EQ(testutil::Run({testutil::kConvert, m + "/IMG_0001.HEIC", "-resize", "384x512", heicWant}).exit_code, 0);
  uint32_t w = 0, h = 0;
  ExpectPng(heicThumb, 384, 512, &w, &h);
  EXPECT_EQ(w, 256u);  // shown as a portrait, in the portrait box of its shown size
  EXPECT_EQ(h, 512u);
  EXPECT_EQ(testutil::Quadrants(heicThumb), testutil::Quadrants(heicWant));
  for (uint32_t o = 1; o <= 8; ++o) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    const std::string photo = m + "/o" + std::to_string(o) + ".jpg";
    const std::string want = env.work / ("want" + std::to_string(o) + ".png");
    ASSERT_EQ(testutil::Run({testutil::kConvert, photo, "-auto-orient", "-resize", "512x384", want}).exit_code, 0);
    const std::string got = env.thumbs + "/" + util::GetFileMD5Str(photo) + ".png";
    uint32_t ww = 0, wh = 0;
    ASSERT_TRUE(testutil::PngSize(want, &ww, &wh));
    ExpectPng(got, 512, 384, &w, &h);
    EXPECT_EQ(w, ww);
    EXPECT_EQ(h, wh);
    EXPECT_EQ(testutil::Quadrants(got), testutil::Quadrants(want));
  }
}

TEST(ImportTest, RootTextRecurringAndOddNames) {
  // Only the leading root path is removed from a file's path, so a folder
  // below the root that repeats the root's text keeps its place.
  ImportEnv env;
  const std::string m = env.media;
  const std::string file = m + m + "/a.jpg";
  ASSERT_TRUE(importtest::Jpeg(file, 20, 30));
  // A later copy whose name is not valid UTF-8 still gets into the report.
  const std::string odd = m + m + "/b\xff.jpg";
  std::filesystem::copy_file(file, odd);
  SetMtime(file, "2016-01-01 00:00:00");
  SetMtime(odd, "2017-01-01 00:00:00");
  env.Run();
  const std::string md5 = util::GetFileMD5Str(file);
  EXPECT_EQ(env.Rows(), 1);
  EXPECT_EQ(env.Col("FilePath", "a.jpg"), m + "/a.jpg");
  EXPECT_EQ(env.Col("ThumbnailPath", "a.jpg"), m + "/" + md5 + ".png");
  ExpectPng(env.thumbs + m + "/" + md5 + ".png", 384, 512);
  auto j = nlohmann::json::parse(testutil::ReadFile(env.app + "/dfile/dfile.json"));
  ASSERT_EQ(j["files"][0]["filelist"].size(), 2u);
  EXPECT_EQ(j["files"][0]["filelist"][1]["name"], "b\xef\xbf\xbd.jpg");
  EXPECT_EQ(j["files"][0]["filelist"][1]["reserve"], "no");
}

TEST(ImportTest, ThumbnailRootInsideTheMediaTreeIsNotImported) {
  // The default thumbnail folder lies on the data drive: an import of that
  // drive's root meets the thumbnails of earlier runs.
  ImportEnv env;
  const std::string m = env.media;
  env.conf.SetThumbRootPath(m + "/thumbs");
  ASSERT_TRUE(importtest::Jpeg(m + "/a/p.jpg", 40, 30));
  const std::string md5 = util::GetFileMD5Str(m + "/a/p.jpg");
  for (int run = 0; run < 2; ++run) {
    env.Run();
    localfile::LoadProgress p = env.tp.GetProgress();
    EXPECT_EQ(p.TotalMediaFiles, 1) << run;
    EXPECT_EQ(p.ProcMediaFiles, 1) << run;
    EXPECT_EQ(p.TotalUnknownFiles, 0) << run;
  }
  EXPECT_EQ(env.Rows(), 1);
  ExpectPng(m + "/thumbs/a/" + md5 + ".png", 512, 384);
  EXPECT_FALSE(testutil::Exists(m + "/thumbs/thumbs"));
  EXPECT_EQ(env.tp.TaskResultFile(), "");

  // A thumbnail root that merely starts with the same letters is imported.
  ASSERT_TRUE(importtest::Jpeg(m + "/thumbs2/q.jpg", 30, 40));
  env.Run();
  EXPECT_EQ(env.Rows(), 2);
}

TEST(ImportTest, CatalogueWriteFailures) {
  struct Case {
    const char* what;
    const char* trigger;
    int64_t rows, proc, audio;
  };
  // A root-path row that cannot be saved ends the walk before any file is
  // taken up; a failed insert costs only its own file.
  const Case cases[] = {
      {"root path", "CREATE TRIGGER f BEFORE INSERT ON FileLoadPath BEGIN SELECT RAISE(FAIL,'x'); END",
       0, 0, 0},
      {"one insert",
       "CREATE TRIGGER f BEFORE INSERT ON MediaFile WHEN NEW.FileName='b.mp3' BEGIN "
       "SELECT RAISE(FAIL,'x'); END",
       2, 3, 3},
  };
  for (const Case& c : cases) {
    ImportEnv env([&](testutil::CatalogueFixture& cat) { ASSERT_FALSE(cat.Exec(c.trigger)); });
    for (const char* f : {"a.mp3", "b.mp3", "c.mp3"}) testutil::WriteFile(env.media + "/" + f, f);
    env.Run();
    const localfile::LoadProgress p = env.tp.GetProgress();
    EXPECT_EQ(p.TPState, localfile::kLoadFinished) << c.what;
    EXPECT_EQ(env.Rows(), c.rows) << c.what;
    EXPECT_EQ(p.ProcMediaFiles, c.proc) << c.what;
    EXPECT_EQ(p.TotalAudioFiles, c.audio) << c.what;
    EXPECT_EQ(p.TotalMediaFiles, 3) << c.what;
  }
}
