#include "localfile/exivdll.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "localfile/libfault.h"
#include "support/MediaFixtures.h"
#include "support/TestUtil.h"

namespace {

using localfile::Exiv2Dll;

std::string BuiltLibraryFolder() { return testutil::BinaryDir() + "/libexiv"; }

Exiv2Dll BuiltLibrary() {
  Exiv2Dll dll;
  dll.Init(BuiltLibraryFolder());
  return dll;
}

TEST(ExivDllTest, ReadsCaptureTimeSizeOrientationAndPosition) {
  testutil::TempDir dir;
  std::string photo = dir / "a.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(photo, 40, 30));
  ASSERT_TRUE(testutil::SetExif(photo, {"set Exif.Photo.DateTimeOriginal 2018:04:04 09:05:00",
                                        "set Exif.Image.DateTime 2019:01:01 00:00:00",
                                        "set Exif.Image.Orientation 6",
                                        "set Exif.GPSInfo.GPSLatitude 12/1 30/1 3650/100",
                                        "set Exif.GPSInfo.GPSLatitudeRef S",
                                        "set Exif.GPSInfo.GPSLongitude 98/1 15/1 0/1",
                                        "set Exif.GPSInfo.GPSLongitudeRef E"}));
  Exiv2Dll dll = BuiltLibrary();
  ASSERT_FALSE(dll.OpenImage(photo));
  std::string when;
  ASSERT_FALSE(dll.GetImagePhotoDateTime(&when));
  EXPECT_EQ(when, "2018:04:04 09:05:00");  // the original, not the file's DateTime
  int32_t valid = 0, lat = 0, lon = 0;
  ASSERT_FALSE(dll.GetImageLocation(&valid, &lat, &lon));
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(lat, -12510138);  // 12.5101388... south, truncated toward zero
  EXPECT_EQ(lon, 98250000);
  int64_t w = 0, h = 0, o = 0;
  ASSERT_FALSE(dll.GetImageSize(&w, &h, &o));
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(o, 6);
}

TEST(ExivDllTest, PositionsInMillionthsTruncatedTowardZero) {
  struct Case {
    const char* lat;
    const char* lat_ref;
    const char* lon;
    const char* lon_ref;
    int32_t valid, want_lat, want_lon;
  };
  const Case cases[] = {
      // 33.01 exactly: a floating-point sum would give 33009999.
      {"33/1 0/1 36/1", "N", "0/1 0/1 1/1000", "W", 1, 33010000, 0},
      {"0/1 0/1 1/100", "S", "179/1 59/1 5999/100", "W", 1, -2, -179999997},
      {"45/1 30/1 0/1", "N", "7/2", "E", 1, 45500000, 3500000},  // one component only
      {"10/0 0/1 0/1", "N", "1/1 0/1 0/1", "E", 0, 0, 0},       // zero denominator
      {"91/1 0/1 0/1", "N", "1/1 0/1 0/1", "E", 0, 0, 0},       // beyond the pole
      {"10/1 0/1 0/1", "N", nullptr, nullptr, 0, 0, 0},          // no longitude
  };
  testutil::TempDir dir;
  Exiv2Dll dll = BuiltLibrary();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lat) + " / " + (c.lon ? c.lon : "none"));
    std::string photo = dir / ("p" + std::to_string(n++) + ".jpg");
    ASSERT_TRUE(testutil::MakeJpeg(photo, 8, 8));
    std::vector<std::string> tags = {std::string("set Exif.GPSInfo.GPSLatitude ") + c.lat,
                                     std::string("set Exif.GPSInfo.GPSLatitudeRef ") + c.lat_ref};
    if (c.lon) {
      tags.push_back(std::string("set Exif.GPSInfo.GPSLongitude ") + c.lon);
      tags.push_back(std::string("set Exif.GPSInfo.GPSLongitudeRef ") + c.lon_ref);
    }
    ASSERT_TRUE(testutil::SetExif(photo, tags));
    ASSERT_FALSE(dll.OpenImage(photo));
    int32_t valid = -1, lat = -1, lon = -1;
    EXPECT_FALSE(dll.GetImageLocation(&valid, &lat, &lon));
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(lat, c.want_lat);
    EXPECT_EQ(lon, c.want_lon);
  }
}

// No capture time is no failure: the date reads as empty, and the other
// values are there as for any photo. A blank date tag counts as none.
TEST(ExivDllTest, PhotoWithoutDateReadsAnEmptyDate) {
  testutil::TempDir dir;
  std::string blank = dir / "blank.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(blank, 8, 8));
  ASSERT_TRUE(testutil::SetExif(blank, {"set Exif.Photo.DateTimeOriginal Ascii \"  \""}));
  std::string photo = dir / "plain.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(photo, 30, 40));
  Exiv2Dll dll = BuiltLibrary();
  ASSERT_FALSE(dll.OpenImage(blank));
  std::string when = "stale";
  Error err = dll.GetImagePhotoDateTime(&when);
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(when, "");
  ASSERT_FALSE(dll.OpenImage(photo));
  when = "stale";
  err = dll.GetImagePhotoDateTime(&when);
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(when, "");
  int64_t w = 0, h = 0, o = 9;
  EXPECT_FALSE(dll.GetImageSize(&w, &h, &o));
  EXPECT_EQ(w, 30);
  EXPECT_EQ(h, 40);
  EXPECT_EQ(o, 0);
  int32_t valid = 5, lat = 5, lon = 5;
  EXPECT_FALSE(dll.GetImageLocation(&valid, &lat, &lon));
  EXPECT_EQ(valid + lat + lon, 0);
}

TEST(ExivDllTest, FailedOpenLeavesNoImageFromBefore) {
  testutil::TempDir dir;
  std::string photo = dir / "good.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(photo, 20, 10));
  ASSERT_TRUE(testutil::SetExif(photo, {"set Exif.Photo.DateTimeOriginal 2018:04:04 09:05:00"}));
  testutil::WriteFile(dir / "notes.jpg", "not a picture");
  testutil::WriteFile(dir / "folder.jpg/x", "");
  Exiv2Dll dll = BuiltLibrary();
  for (const std::string& bad : {dir / "missing.jpg", dir / "notes.jpg", dir / "folder.jpg"}) {
    SCOPED_TRACE(bad);
    ASSERT_FALSE(dll.OpenImage(photo));
    Error err = dll.OpenImage(bad);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message().rfind("open_image_exifdata failed with status ", 0), 0u) << err.message();
    // The earlier photo's values are never reported for the failed one.
    std::string when;
    EXPECT_TRUE(dll.GetImagePhotoDateTime(&when));
    int64_t w = -1, h = -1, o = -1;
    Error size_err = dll.GetImageSize(&w, &h, &o);
    EXPECT_EQ(size_err.message(), "exifdata_get_image_imagesize failed with status 2");
    EXPECT_EQ(w + h + o, 0);  // what the library left: nothing
  }
}

TEST(ExivDllTest, NamesThatAreNotUtf8ReachTheFile) {
  testutil::TempDir dir;
  Exiv2Dll dll = BuiltLibrary();
  for (const std::string name : {"caf\xc3\xa9 \xe6\x97\xa5.jpg", "raw\xff\xfe-\xc3.jpg",
                                 "sur\xed\xb2\x80.jpg", "emoji\xf0\x9f\x93\xb7.jpg"}) {
    std::string photo = dir / name;
    ASSERT_TRUE(testutil::MakeJpeg(dir / "tmp.jpg", 12, 6));
    ASSERT_TRUE(testutil::SetExif(dir / "tmp.jpg", {"set Exif.Photo.DateTimeOriginal 2020:02:29 23:59:59"}));
    ASSERT_EQ(rename((dir / "tmp.jpg").c_str(), photo.c_str()), 0);
    ASSERT_FALSE(dll.OpenImage(photo)) << name;
    std::string when;
    ASSERT_FALSE(dll.GetImagePhotoDateTime(&when));
    EXPECT_EQ(when, "2020:02:29 23:59:59");
  }
}

TEST(ExivDllTest, DateTimeIsCutToTheBuffer) {
  testutil::TempDir dir;
  std::string photo = dir / "long.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(photo, 8, 8));
  std::string long_text(100, '7');
  ASSERT_TRUE(testutil::SetExif(photo, {"set Exif.Photo.DateTimeOriginal " + long_text}));
  Exiv2Dll dll = BuiltLibrary();
  ASSERT_FALSE(dll.OpenImage(photo));
  std::string when;
  ASSERT_FALSE(dll.GetImagePhotoDateTime(&when));
  EXPECT_EQ(when, std::string(Exiv2Dll::kDateTimeUnits, '7'));
}

TEST(ExivDllTest, MissingLibraryIsAFaultAndLoadsOnceItIsBack) {
  testutil::TempDir dir;
  std::string photo = dir / "a.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(photo, 8, 8));
  std::string folder = dir / "bin";
  testutil::WriteFile(folder + "/placeholder", "");

  Exiv2Dll dll;
  dll.Init(folder);
  Exiv2Dll copy = dll;  // copies share the one binding
  EXPECT_FALSE(dll.IsLoaded());
  EXPECT_THROW((void)dll.OpenImage(photo), localfile::LibraryFault);  // faults before it returns
  EXPECT_FALSE(copy.IsLoaded());

  ASSERT_EQ(symlink((BuiltLibraryFolder() + "/libexiv.so").c_str(), (folder + "/libexiv.so").c_str()), 0);
  EXPECT_FALSE(dll.OpenImage(photo));
  EXPECT_TRUE(copy.IsLoaded());
}

TEST(ExivDllTest, MissingExportIsAFaultNamingIt) {
  testutil::TempDir dir;
  std::string photo = dir / "a.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(photo, 8, 8));
  // A real library that lacks the exports: it loads, but each call faults.
  testutil::WriteFile(dir / "placeholder", "");
  ASSERT_EQ(symlink("/lib/x86_64-linux-gnu/libz.so.1", (dir / "libexiv.so").c_str()), 0);
  Exiv2Dll dll;
  dll.Init(dir.path());
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      (void)dll.OpenImage(photo);  // faults before it returns
      ADD_FAILURE() << "no fault";
    } catch (const localfile::LibraryFault& f) {
      EXPECT_NE(std::string(f.what()).find("open_image_exifdata"), std::string::npos) << f.what();
    }
  }
  EXPECT_TRUE(dll.IsLoaded());
}

}  // namespace

namespace {

TEST(ExivDllTest, RawPhotoReportsItsRawSizeAndItsPreview) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::MakeJpeg(dir / "preview.jpg", 64, 48));
  ASSERT_TRUE(testutil::MakeDng(dir / "shot.dng", dir / "preview.jpg"));
  Exiv2Dll dll = BuiltLibrary();
  ASSERT_FALSE(dll.OpenImage(dir / "shot.dng"));
  int64_t w = 0, h = 0, o = 0;
  EXPECT_FALSE(dll.GetImageSize(&w, &h, &o));
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 128);
  EXPECT_FALSE(dll.GetThumbnailSize(&w, &h, &o));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  // A plain JPEG has no embedded preview.
  ASSERT_FALSE(dll.OpenImage(dir / "preview.jpg"));
  EXPECT_EQ(dll.GetThumbnailSize(&w, &h, &o).message(),
            "exifdata_get_thumbnail_imagesize failed with status 4");
}

}  // namespace

// What the camera recorded is read from one image on its own: the current
// image of the import's reads stays as it was, and a library without the
// camera export (or no library) is an error, not a fault.
TEST(ExivDllTest, CameraReadLeavesTheCurrentImageAndAMissingLibraryIsAnError) {
  testutil::TempDir dir;
  const std::string current = dir / "current.jpg", other = dir / "other.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(current, 40, 30));
  ASSERT_TRUE(testutil::MakeJpeg(other, 20, 10));
  ASSERT_TRUE(testutil::SetExif(other, {"set Exif.Image.Make Leica", "set Exif.Photo.ExposureTime 1/60",
                                        "set Exif.Photo.FocalLength 50/1", "set Exif.Image.Orientation 3"}));
  Exiv2Dll dll = BuiltLibrary();
  ASSERT_FALSE(dll.OpenImage(current));
  localfile::CameraTags tags;
  ASSERT_FALSE(dll.ReadCamera(other, &tags));
  EXPECT_TRUE(tags.Has(localfile::CameraTags::kMake));
  EXPECT_EQ(tags.make, "Leica");
  EXPECT_EQ(tags.exposureNum, 1);
  EXPECT_EQ(tags.exposureDen, 60);
  EXPECT_EQ(tags.focalNum, 50);
  EXPECT_EQ(tags.orientation, 3u);
  EXPECT_EQ(tags.width, 20u);
  EXPECT_FALSE(tags.Has(localfile::CameraTags::kPosition));
  int64_t w = 0, h = 0, o = 0;
  ASSERT_FALSE(dll.GetImageSize(&w, &h, &o));
  EXPECT_EQ(w, 40);  // still the current image
  EXPECT_EQ(h, 30);

  EXPECT_TRUE(dll.ReadCamera(dir / "missing.jpg", &tags));
  Exiv2Dll none;
  none.Init(dir / "nowhere");
  Error err = none.ReadCamera(other, &tags);
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("libexiv.so"), std::string::npos) << err.message();
}
