// The reread of an import over a catalogue an earlier import made: files
// still dated by their file times take the capture time the import gives
// now, a place where they have none; dates set by hand, labels, notes and
// ids stay.
#include <gtest/gtest.h>

#include <string>

#include "localfile/fileprocess_env.h"

using importtest::ImportEnv;
using importtest::SetMtime;

namespace {

const char* kFileTime = "2015-06-07 08:09:10";
const char* kTaken = "2010-01-02 03:04:05";
const char* kByHand = "2012-05-05 10:00:00";
const int64_t kLabel = 5;

const std::vector<std::string> kGps = {
    "set Exif.GPSInfo.GPSLatitude 43/1 46/1 12/1", "set Exif.GPSInfo.GPSLatitudeRef N",
    "set Exif.GPSInfo.GPSLongitude 11/1 15/1 0/1", "set Exif.GPSInfo.GPSLongitudeRef E"};

// A photo taken at kTaken (with the GPS position when `gps`), modified at kFileTime.
void Photo(const std::string& path, int width, bool date, bool gps) {
  ASSERT_TRUE(importtest::Jpeg(path, width, 10));
  std::vector<std::string> exif;
  if (date) exif.push_back(std::string("set Exif.Photo.DateTimeOriginal Ascii ") + kTaken);
  if (gps) exif.insert(exif.end(), kGps.begin(), kGps.end());
  if (!exif.empty()) {
    ASSERT_TRUE(testutil::SetExif(path, exif));
  }
  SetMtime(path, kFileTime);
}

struct Row {
  int64_t id = 0;
  std::string createTime;
  int64_t lat = 0, lng = 0;
};

Row RowOf(ImportEnv& env, const std::string& name) {
  Row r;
  r.id = env.cat.QueryInt("SELECT FileId FROM MediaFile WHERE FileName=?", {name});
  r.createTime = env.Col("CreateTime", name);
  r.lat = env.cat.QueryInt("SELECT Lat FROM MediaFile WHERE FileName=?", {name});
  r.lng = env.cat.QueryInt("SELECT Long FROM MediaFile WHERE FileName=?", {name});
  return r;
}

void RunWith(ImportEnv& env, bool reread) {
  localfile::LoadOptions o;
  o.Reread = reread;
  Error err = env.tp.StartLoadFiles(1, env.media, "", o);
  ASSERT_FALSE(err) << err.message();
  env.WaitIdle();
}

}  // namespace

TEST(ImportRereadTest, MendsDatesAndPlacesOfFilesDatedByTheirCopyOnly) {
  ImportEnv env([](testutil::CatalogueFixture& c) { c.AddLabel(kLabel, 0, 0, "Holiday"); });
  const std::string m = env.media;
  Photo(m + "/mended.jpg", 11, true, true);   // dated by its copy, no place stored: both mended
  Photo(m + "/byhand.jpg", 12, true, true);   // a date set by hand stays; the place is added
  Photo(m + "/placed.jpg", 13, true, true);   // dated by its copy; its stored place stays
  Photo(m + "/nodate.jpg", 14, false, false); // nothing to read: unchanged
  RunWith(env, false);
  ASSERT_EQ(env.Rows(), 4);
  ASSERT_EQ(env.Col("CreateTime", "mended.jpg"), kTaken);

  // The catalogue as an import left it that did not read these dates and
  // places (a reader of its day, or a read that failed): file times, 0, 0.
  ASSERT_FALSE(env.cat.Exec("UPDATE MediaFile SET CreateTime=?, Isinvalid=0, Lat=0, Long=0", {kFileTime}));
  ASSERT_FALSE(env.cat.Exec("UPDATE MediaFile SET Isinvalid=1, Lat=5, Long=6 WHERE FileName='placed.jpg'"));
  // A person's date, a label and a note.
  const std::string byHandMd5 = env.Col("FileMD5", "byhand.jpg");
  ASSERT_FALSE(env.db.UpdateFileInfoCreateTime(kByHand, byHandMd5));
  const Row before = RowOf(env, "mended.jpg");
  const int64_t detail = env.cat.DetailOf(before.id);
  ASSERT_FALSE(env.db.SaveFileLabelRelate(before.id, detail, kLabel));
  ASSERT_FALSE(env.cat.Exec("UPDATE FileDetail SET Title='Beach', FileDetail='the first swim' WHERE FileDetailId=?",
                            {detail}));
  const std::string rowsBefore = env.cat.QueryText(
      "SELECT group_concat(FileId||'|'||FileTypeId||'|'||RootPathId||'|'||FileName||'|'||FileSource||'|'||"
      "ImportTime||'|'||ModifyTime||'|'||FileState||'|'||FileSize||'|'||FileMD5||'|'||FilePath||'|'||"
      "ThumbnailPath, ';') FROM MediaFile");
  const std::string linksBefore =
      env.cat.QueryText("SELECT group_concat(FileLabelId||'|'||FileId, ';') FROM File2Label");
  const std::string detailsBefore =
      env.cat.QueryText("SELECT group_concat(FileDetailId||'|'||Title||'|'||FileDetail, ';') FROM FileDetail");

  // A plain import changes none of it.
  RunWith(env, false);
  EXPECT_EQ(RowOf(env, "mended.jpg").createTime, kFileTime);
  EXPECT_EQ(env.tp.GetProgress().DatesMended, 0);

  RunWith(env, true);
  const localfile::LoadProgress p = env.tp.GetProgress();
  EXPECT_TRUE(p.Options.Reread);
  EXPECT_EQ(p.AlreadyCatalogued, 4);
  EXPECT_EQ(p.FailedFiles, 0);
  EXPECT_EQ(p.DatesMended, 2);  // mended, placed
  EXPECT_EQ(p.PlacesAdded, 2);  // mended, byhand

  const Row mended = RowOf(env, "mended.jpg");
  EXPECT_EQ(mended.id, before.id);
  EXPECT_EQ(mended.createTime, kTaken);
  EXPECT_EQ(mended.lat, 43770000);  // 43° 46' 12"
  EXPECT_EQ(mended.lng, 11250000);
  EXPECT_EQ(env.cat.QueryInt("SELECT Isinvalid FROM MediaFile WHERE FileName='mended.jpg'"), 1);
  const Row byHand = RowOf(env, "byhand.jpg");
  EXPECT_EQ(byHand.createTime, kByHand);
  EXPECT_EQ(byHand.lat, 43770000);
  const Row placed = RowOf(env, "placed.jpg");
  EXPECT_EQ(placed.createTime, kTaken);
  EXPECT_EQ(placed.lat, 5);
  EXPECT_EQ(placed.lng, 6);
  const Row nodate = RowOf(env, "nodate.jpg");
  EXPECT_EQ(nodate.createTime, kFileTime);
  EXPECT_EQ(nodate.lat, 0);

  // Nothing else changed: ids, names, paths, times, labels, notes.
  EXPECT_EQ(env.cat.QueryText(
                "SELECT group_concat(FileId||'|'||FileTypeId||'|'||RootPathId||'|'||FileName||'|'||FileSource||'|'||"
                "ImportTime||'|'||ModifyTime||'|'||FileState||'|'||FileSize||'|'||FileMD5||'|'||FilePath||'|'||"
                "ThumbnailPath, ';') FROM MediaFile"),
            rowsBefore);
  EXPECT_EQ(env.cat.QueryText("SELECT group_concat(FileLabelId||'|'||FileId, ';') FROM File2Label"), linksBefore);
  EXPECT_EQ(env.cat.QueryText("SELECT group_concat(FileDetailId||'|'||Title||'|'||FileDetail, ';') FROM FileDetail"),
            detailsBefore);
  EXPECT_NE(linksBefore.find("5|" + std::to_string(before.id)), std::string::npos);
  EXPECT_NE(detailsBefore.find("Beach|the first swim"), std::string::npos);

  // A second reread finds nothing left to mend.
  RunWith(env, true);
  EXPECT_EQ(env.tp.GetProgress().DatesMended, 0);
  EXPECT_EQ(env.tp.GetProgress().PlacesAdded, 0);
  EXPECT_EQ(RowOf(env, "mended.jpg").createTime, kTaken);
}

TEST(ImportRereadTest, AFailedMendIsCountedAndWritesNeitherChange) {
  ImportEnv env;
  Photo(env.media + "/a.jpg", 11, true, true);
  RunWith(env, false);
  ASSERT_FALSE(env.cat.Exec("UPDATE MediaFile SET CreateTime=?, Isinvalid=0, Lat=0, Long=0", {kFileTime}));
  // The catalogue refuses the change of the place, written after the date's:
  // the date's change goes with it.
  ASSERT_FALSE(env.cat.Exec(
      "CREATE TRIGGER refuse BEFORE UPDATE OF Lat ON MediaFile BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  RunWith(env, true);
  const localfile::LoadProgress p = env.tp.GetProgress();
  EXPECT_EQ(p.FailedFiles, 1);
  EXPECT_EQ(p.DatesMended, 0);
  EXPECT_EQ(p.PlacesAdded, 0);
  const Row r = RowOf(env, "a.jpg");
  EXPECT_EQ(r.createTime, kFileTime);
  EXPECT_EQ(r.lat, 0);
}
