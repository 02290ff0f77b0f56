/*
 * Drives the built exiv library through its wrapper, on photos made and tagged for each test, and
 * compares the answers with known dates, sizes, positions and camera values. Opening an image
 * makes it the current one, and the date, size, position and preview calls then answer for it, so
 * they must follow a successful open; a failed open leaves no current image. The camera read takes
 * its own path and leaves the current image alone. Failures of a photo come back as an Error,
 * which is true on failure, while a missing library or export is thrown as a LibraryFault, except
 * by the camera read, which returns that as an Error too.
 */
#include "localfile/exivdll.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "localfile/libfault.h"
#include "support/HeifFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestUtil.h"

namespace {

using localfile::Exiv2Dll;

// The folder, not the library file: the wrapper is given a folder and finds libexiv.so in it.
std::string BuiltLibraryFolder() { return testutil::BinaryDir() + "/libexiv"; }

// Naming the folder does not prove that the library loads; that shows at the first call that needs
// it. Returning by value is fine because copies share one binding.
Exiv2Dll BuiltLibrary() {
  Exiv2Dll dll;
  dll.Init(BuiltLibraryFolder());
  return dll;
}

TEST(ExivDllTest, ReadsCaptureTimeSizeOrientationAndPosition) {
  testutil::TempDir dir;
  std::string photo = dir / "a.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(photo, 40, 30));
  // Positions are degrees, minutes and seconds as fractions. 3650/100 is 36.5 seconds, so the
  // latitude is 12 + 30/60 + 36.5/3600 = 12.5101388..., negative for S.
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
  // 98 degrees and 15 minutes are 98.25 degrees, positive for E.
  EXPECT_EQ(lon, 98250000);
  int64_t w = 0, h = 0, o = 0;
  ASSERT_FALSE(dll.GetImageSize(&w, &h, &o));
  // Orientation 6 means a quarter turn, yet a JPEG's width and height stay as stored, 40 by 30.
  // The caller gets the orientation separately and must apply it.
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
  EXPECT_EQ(o, 6);
}

// Covers the arithmetic and the refusals of EXIF positions. A position that cannot be used is no
// error: the call succeeds with the valid flag and both values at 0.
TEST(ExivDllTest, PositionsInMillionthsTruncatedTowardZero) {
  struct Case {
    const char* lat;
    const char* lat_ref;
    const char* lon;
    const char* lon_ref;
    int32_t valid, want_lat, want_lon;
  };
  // A hundredth of a second is 0.00000277... degrees, so south it gives -2, not -3. A thousandth
  // of a second is less than a millionth of a degree and gives 0, but the position is still valid.
  // 179 degrees, 59 minutes and 59.99 seconds is 179.9999972..., cut to 179999997 rather than
  // rounded up to 180.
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
    // A null longitude has to be replaced before it joins the string, since building a std::string
    // from a null pointer is undefined.
    SCOPED_TRACE(std::string(c.lat) + " / " + (c.lon ? c.lon : "none"));
    std::string photo = dir / ("p" + std::to_string(n++) + ".jpg");
    ASSERT_TRUE(testutil::MakeJpeg(photo, 8, 8));
    std::vector<std::string> tags = {std::string("set Exif.GPSInfo.GPSLatitude ") + c.lat,
                                     std::string("set Exif.GPSInfo.GPSLatitudeRef ") + c.lat_ref};
    // With no longitude neither of its tags is written, so the photo holds half a position, which
    // must read as none.
    if (c.lon) {
      tags.push_back(std::string("set Exif.GPSInfo.GPSLongitude ") + c.lon);
      tags.push_back(std::string("set Exif.GPSInfo.GPSLongitudeRef ") + c.lon_ref);
    }
    ASSERT_TRUE(testutil::SetExif(photo, tags));
    ASSERT_FALSE(dll.OpenImage(photo));
    // The -1 values show that the call writes all three results, also when there is no position.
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
  // The type and the quotes make exiv2 store the two blanks as they are, so the tag exists but
  // holds no date.
  ASSERT_TRUE(testutil::SetExif(blank, {"set Exif.Photo.DateTimeOriginal Ascii \"  \""}));
  std::string photo = dir / "plain.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(photo, 30, 40));
  Exiv2Dll dll = BuiltLibrary();
  ASSERT_FALSE(dll.OpenImage(blank));
  // The old text must be replaced by an empty one; a call that succeeds without touching the
  // string would leave "stale".
  std::string when = "stale";
  Error err = dll.GetImagePhotoDateTime(&when);
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(when, "");
  // The same wrapper opens a second photo without closing the first: the new one simply takes its
  // place.
  ASSERT_FALSE(dll.OpenImage(photo));
  when = "stale";
  err = dll.GetImagePhotoDateTime(&when);
  EXPECT_FALSE(err) << err.message();
  EXPECT_EQ(when, "");
  // The 9 shows that a missing orientation is reported as 0 and not left as it was.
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
  // Writing a file below it makes "folder.jpg" a folder with a photo's name.
  testutil::WriteFile(dir / "folder.jpg/x", "");
  Exiv2Dll dll = BuiltLibrary();
  for (const std::string& bad : {dir / "missing.jpg", dir / "notes.jpg", dir / "folder.jpg"}) {
    SCOPED_TRACE(bad);
    // The good photo is opened again before each bad one, so there are always earlier values that
    // could leak through.
    ASSERT_FALSE(dll.OpenImage(photo));
    Error err = dll.OpenImage(bad);
    ASSERT_TRUE(err);
    // Only the start of the message is compared, because the status number may differ with the
    // reason for the failure.
    EXPECT_EQ(err.message().rfind("open_image_exifdata failed with status ", 0), 0u) << err.message();
    // The earlier photo's values are never reported for the failed one.
    std::string when;
    EXPECT_TRUE(dll.GetImagePhotoDateTime(&when));
    int64_t w = -1, h = -1, o = -1;
    // With no current image the size call fails with status 2 and sets its results to 0, which the
    // -1 values make visible.
    Error size_err = dll.GetImageSize(&w, &h, &o);
    EXPECT_EQ(size_err.message(), "exifdata_get_image_imagesize failed with status 2");
    EXPECT_EQ(w + h + o, 0);  // what the library left: nothing
  }
}

TEST(ExivDllTest, NamesThatAreNotUtf8ReachTheFile) {
  testutil::TempDir dir;
  Exiv2Dll dll = BuiltLibrary();
  // In order: well-formed accented and Japanese characters, stray bytes with a cut sequence, an
  // encoded surrogate, and a character of four bytes. Linux file names are plain bytes, so the
  // wrapper has to hand each over without loss or replacement.
  for (const std::string name : {"caf\xc3\xa9 \xe6\x97\xa5.jpg", "raw\xff\xfe-\xc3.jpg",
                                 "sur\xed\xb2\x80.jpg", "emoji\xf0\x9f\x93\xb7.jpg"}) {
    std::string photo = dir / name;
    // Made and tagged under a plain name and only then renamed, so the odd name is met by the
    // library call alone and not by the tools that prepare the photo.
    ASSERT_TRUE(testutil::MakeJpeg(dir / "tmp.jpg", 12, 6));
    ASSERT_TRUE(testutil::SetExif(dir / "tmp.jpg", {"set Exif.Photo.DateTimeOriginal 2020:02:29 23:59:59"}));
    ASSERT_EQ(rename((dir / "tmp.jpg").c_str(), photo.c_str()), 0);
    ASSERT_FALSE(dll.OpenImage(photo)) << name;
    std::string when;
    ASSERT_FALSE(dll.GetImagePhotoDateTime(&when));
    EXPECT_EQ(when, "2020:02:29 23:59:59");
  }
}

// A capture time that is no date-time is no date; the answer never passes
// the caller's buffer.
TEST(ExivDllTest, DateTimeIsCutToTheBuffer) {
  testutil::TempDir dir;
  std::string photo = dir / "long.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(photo, 8, 8));
  // A hundred digits form no date-time, so the call succeeds with an empty date instead of passing
  // on a shortened text.
  std::string long_text(100, '7');
  ASSERT_TRUE(testutil::SetExif(photo, {"set Exif.Photo.DateTimeOriginal " + long_text}));
  Exiv2Dll dll = BuiltLibrary();
  ASSERT_FALSE(dll.OpenImage(photo));
  std::string when = "stale";
  ASSERT_FALSE(dll.GetImagePhotoDateTime(&when));
  EXPECT_EQ(when, "");

  ASSERT_TRUE(testutil::SetExif(photo, {"set Exif.Photo.DateTimeOriginal 2018:04:04 09:05:00"}));
  // The file has changed on disk, so it is opened again before the new tag is read.
  ASSERT_FALSE(dll.OpenImage(photo));
  // Loading a library that the process already holds gives the same instance, so the export called
  // directly below sees the image the wrapper has just opened.
  void* lib = dlopen((BuiltLibraryFolder() + "/libexiv.so").c_str(), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  using DateFn = intptr_t (*)(uint16_t*, uint32_t*);
  // The export takes a buffer of UTF-16 units and a length that is the room on the way in and the
  // units written on the way out. This type must match the library's, as the cast from a plain
  // address checks nothing.
  auto date = reinterpret_cast<DateFn>(dlsym(lib, "exifdata_get_image_photodatetime"));
  ASSERT_NE(date, nullptr);
  uint16_t buffer[16];
  // A filler that no date contains, so any unit written past the stated room shows.
  std::fill(std::begin(buffer), std::end(buffer), uint16_t{0xAAAA});
  // Less than the 16 units really there and less than the 19 characters of the date, which forces
  // the cut after "2018:04:04".
  uint32_t length = 10;
  ASSERT_EQ(date(buffer, &length), 0);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer), 10), u"2018:04:04");
  EXPECT_EQ(buffer[10], 0xAAAA);  // nothing past the buffer
  // Gives back only the reference taken here; the wrapper keeps its own.
  dlclose(lib);
}

// The library is looked for when a call needs it and again after a failure, so a file that comes
// back is picked up without a new wrapper or a second Init.
TEST(ExivDllTest, MissingLibraryIsAFaultAndLoadsOnceItIsBack) {
  testutil::TempDir dir;
  std::string photo = dir / "a.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(photo, 8, 8));
  std::string folder = dir / "bin";
  // Makes the folder exist without a library in it.
  testutil::WriteFile(folder + "/placeholder", "");

  Exiv2Dll dll;
  dll.Init(folder);
  // Taken before anything is loaded, so the last check can only pass if the binding itself is
  // shared and not its state at the time of the copy.
  Exiv2Dll copy = dll;  // copies share the one binding
  EXPECT_FALSE(dll.IsLoaded());
  EXPECT_THROW((void)dll.OpenImage(photo), localfile::LibraryFault);  // faults before it returns
  // The failed attempt leaves the binding unloaded, in the copy as well.
  EXPECT_FALSE(copy.IsLoaded());

  // The library appears under the name and folder that Init was given, and the next call on the
  // same object has to find it.
  ASSERT_EQ(symlink((BuiltLibraryFolder() + "/libexiv.so").c_str(), (folder + "/libexiv.so").c_str()), 0);
  EXPECT_FALSE(dll.OpenImage(photo));
  // Loaded through the other object and seen here.
  EXPECT_TRUE(copy.IsLoaded());
}

TEST(ExivDllTest, MissingExportIsAFaultNamingIt) {
  testutil::TempDir dir;
  std::string photo = dir / "a.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(photo, 8, 8));
  // A real library that lacks the exports: it loads, but each call faults.
  testutil::WriteFile(dir / "placeholder", "");
  // The zlib library stands under the expected name. The path is that of a 64-bit x86 Debian-style
  // system, and the test needs the library to be there.
  ASSERT_EQ(symlink("/lib/x86_64-linux-gnu/libz.so.1", (dir / "libexiv.so").c_str()), 0);
  Exiv2Dll dll;
  dll.Init(dir.path());
  // Twice, so that the fault is shown to repeat: a lookup that failed once must not leave a null
  // address for the second call to use.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      (void)dll.OpenImage(photo);  // faults before it returns
      ADD_FAILURE() << "no fault";
    } catch (const localfile::LibraryFault& f) {
      // The name of the export in the text tells this fault from one for a library that would not
      // load.
      EXPECT_NE(std::string(f.what()).find("open_image_exifdata"), std::string::npos) << f.what();
    }
  }
  // Loaded and usable are two things: the library counts as loaded although the export it was
  // asked for is missing.
  EXPECT_TRUE(dll.IsLoaded());
}

}  // namespace

namespace {

// A raw photo holds two pictures, and the size call and the thumbnail call must each answer for
// its own. The sizes differ, 128 by 128 against 64 by 48, so a mix-up shows.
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
  // No preview is reported as an error with its own status, not as a size of 0.
  EXPECT_EQ(dll.GetThumbnailSize(&w, &h, &o).message(),
            "exifdata_get_thumbnail_imagesize failed with status 4");
}

}  // namespace

// What the camera recorded is read from one image on its own: the current
// image of the import's reads stays as it was, and a library without the
// camera export (or no library) is an error, not a fault.
TEST(ExivDllTest, CameraReadLeavesTheCurrentImageAndAMissingLibraryIsAnError) {
  // The two photos differ in size, so the later size check tells which of them is current.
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
  // Has tells a tag that was read from one that was absent.
  EXPECT_TRUE(tags.Has(localfile::CameraTags::kMake));
  EXPECT_EQ(tags.make, "Leica");
  // The exposure is kept as the fraction 1/60, so nothing is lost to a decimal value.
  EXPECT_EQ(tags.exposureNum, 1);
  EXPECT_EQ(tags.exposureDen, 60);
  EXPECT_EQ(tags.focalNum, 50);
  EXPECT_EQ(tags.orientation, 3u);
  EXPECT_EQ(tags.width, 20u);
  EXPECT_FALSE(tags.Has(localfile::CameraTags::kPosition));
  int64_t w = 0, h = 0, o = 0;
  // No new open comes before this call: it answers from the image opened ahead of the camera read.
  ASSERT_FALSE(dll.GetImageSize(&w, &h, &o));
  EXPECT_EQ(w, 40);  // still the current image
  EXPECT_EQ(h, 30);

  EXPECT_TRUE(dll.ReadCamera(dir / "missing.jpg", &tags));
  Exiv2Dll none;
  // The folder does not exist, and Init accepts it all the same; the trouble only shows in the
  // read.
  none.Init(dir / "nowhere");
  // Where opening an image would throw, this read returns the reason, and the text names the
  // library file.
  Error err = none.ReadCamera(other, &tags);
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("libexiv.so"), std::string::npos) << err.message();
}

namespace {

// A photo as the tests make it: a JPEG with these exiv2 commands, or a HEIF
// file made by the converter and given the EXIF of such a JPEG.
struct PhotoCase {
  const char* what;
  const char* ext;  // "jpg", "heic", "avif"
  std::vector<std::string> tags;
  // Used for the HEIF kinds only; a JPEG case leaves it empty.
  testutil::HeifEdit heif;
  // What the reads answer.
  const char* date;
  int32_t valid, lat, lon;
  // The size expected from the size call, for a HEIF file with its rotation applied, and the EXIF
  // orientation, 0 when there is none.
  int64_t width, height, orientation;
  const char* make;
};

// Returns the path of the finished photo, or an empty string when a step failed. The number keeps
// the files of different cases apart in the shared folder.
std::string MakePhoto(const testutil::TempDir& dir, const PhotoCase& c, int n) {
  const std::string name = dir / ("p" + std::to_string(n) + "." + c.ext);
  const std::string exif = dir / ("exif" + std::to_string(n) + ".jpg");
  if (std::string(c.ext) == "jpg") {
    // The tags are set only when there are some, so a case without tags gets an untouched JPEG.
    if (!testutil::MakeJpeg(name, 40, 30) || (!c.tags.empty() && !testutil::SetExif(name, c.tags))) return "";
    return name;
  }
  // The converter's output is an intermediate file; the edited copy gets the name that is
  // returned. All HEIF cases start from 128 by 64.
  const std::string plain = dir / ("plain" + std::to_string(n) + "." + c.ext);
  if (testutil::Run({testutil::kConvert, "-size", "128x64", "gradient:red-blue", plain}).exit_code != 0) return "";
  // Copied because the path of the EXIF source is only known here, while the case itself is
  // constant.
  testutil::HeifEdit edit = c.heif;
  if (!c.tags.empty()) {
    // This small JPEG only carries the EXIF block, so its 8 by 8 size must never appear in an
    // answer.
    if (!testutil::MakeJpeg(exif, 8, 8) || !testutil::SetExif(exif, c.tags)) return "";
    edit.exifFromJpeg = exif;
  }
  return testutil::EditHeif(plain, name, edit) ? name : "";
}

// The position is 37 + 20/60 = 37.333333 north and 122 + 1/60 + 30/3600 = 122.025 west. The 2023
// date is a later change and has to lose to the original of 2019.
const std::vector<std::string> kPhoneTags = {
    "set Exif.Photo.DateTimeOriginal 2019:05:06 07:08:09", "set Exif.Image.DateTime 2023:01:01 00:00:00",
    "set Exif.Image.Make Apple",                            "set Exif.Image.Model iPhone 12",
    "set Exif.Image.Orientation 6",                          "set Exif.GPSInfo.GPSLatitude 37/1 20/1 0/1",
    "set Exif.GPSInfo.GPSLatitudeRef N",                     "set Exif.GPSInfo.GPSLongitude 122/1 1/1 30/1",
    "set Exif.GPSInfo.GPSLongitudeRef W"};

// Every read answers for HEIF-family files as for JPEGs, and the capture
// time is the first valid one of EXIF's, XMP's, IPTC's, then the last
// change's; the position falls back to XMP's.
TEST(ExivDllTest, CaptureTimePositionSizeAndCameraOfEachKind) {
  using testutil::HeifLayout;
  const testutil::HeifEdit turned{"", 1, HeifLayout::kExtentOffsets};
  // Differs from the one above only in how the file states where its items lie, which decides
  // whether the library finds the EXIF itself or needs libheif for it.
  const testutil::HeifEdit turnedBase{"", 1, HeifLayout::kBaseOffsets};
  // XMP and IPTC times keep their wall clock: 05:06:07+09:00 stays 05:06:07 and only the zone is
  // dropped. A missing time reads as midnight and missing seconds as 0. A date that is malformed
  // or does not exist, such as 2017-02-29 or 2017-05, passes the turn to the next source. An XMP
  // position of 37,20.5N is 37 + 20.5/60 = 37.341666... degrees; one bad half makes the whole
  // position invalid. The turned HEIC goes from 128 by 64 to 64 by 128.
  const PhotoCase cases[] = {
      // The HEIC is shown turned a quarter by its rotation: its size as shown.
      {"HEIC, EXIF where the library finds it", "heic", kPhoneTags, turned, "2019:05:06 07:08:09", 1, 37333333,
       -122025000, 64, 128, 6, "Apple"},
      {"HEIC, EXIF only libheif finds", "heic", kPhoneTags, turnedBase, "2019:05:06 07:08:09", 1, 37333333,
       -122025000, 64, 128, 6, "Apple"},
      {"AVIF with EXIF", "avif", kPhoneTags, {}, "2019:05:06 07:08:09", 1, 37333333, -122025000, 128, 64, 6,
       "Apple"},
      {"HEIC without EXIF", "heic", {}, {}, "", 0, 0, 0, 128, 64, 0, ""},
      {"capture time and a later change", "jpg",
       {"set Exif.Image.DateTime 2021:01:01 10:00:00", "set Exif.Photo.DateTimeOriginal 2018:04:04 09:05:00"},
       {}, "2018:04:04 09:05:00", 0, 0, 0, 40, 30, 0, ""},
      {"blank original, then digitized", "jpg",
       {"set Exif.Photo.DateTimeOriginal 0000:00:00 00:00:00", "set Exif.Photo.DateTimeDigitized 2018:02:03 04:05:06",
        "set Exif.Image.DateTime 2021:01:01 10:00:00"},
       {}, "2018:02:03 04:05:06", 0, 0, 0, 40, 30, 0, ""},
      {"EXIF with hyphens in its date, as some writers put it", "jpg",
       {"set Exif.Photo.DateTimeOriginal 2018-04-04 09:05:00"}, {}, "2018:04:04 09:05:00", 0, 0, 0, 40, 30, 0, ""},
      {"EXIF with mixed separators, then digitized", "jpg",
       {"set Exif.Photo.DateTimeOriginal 2018-04:04 09:05:00", "set Exif.Photo.DateTimeDigitized 2018:02:03 04:05:06"},
       {}, "2018:02:03 04:05:06", 0, 0, 0, 40, 30, 0, ""},
      {"XMP only, zoned", "jpg", {"set Xmp.exif.DateTimeOriginal 2017-03-04T05:06:07+09:00"}, {},
       "2017:03:04 05:06:07", 0, 0, 0, 40, 30, 0, ""},
      {"XMP only, UTC with a fraction", "jpg", {"set Xmp.xmp.CreateDate 2017-03-04T05:06:07.25Z"}, {},
       "2017:03:04 05:06:07", 0, 0, 0, 40, 30, 0, ""},
      {"XMP only, minutes", "jpg", {"set Xmp.photoshop.DateCreated 2017-03-04T05:06-05:00"}, {},
       "2017:03:04 05:06:00", 0, 0, 0, 40, 30, 0, ""},
      {"XMP only, date only", "jpg", {"set Xmp.photoshop.DateCreated 2016-02-29"}, {}, "2016:02:29 00:00:00", 0, 0,
       0, 40, 30, 0, ""},
      {"XMP malformed, then the next XMP date", "jpg",
       {"set Xmp.exif.DateTimeOriginal 2017-02-29T10:00:00", "set Xmp.photoshop.DateCreated 2017-05",
        "set Xmp.xmp.CreateDate 2015-01-02T03:04:05"},
       {}, "2015:01:02 03:04:05", 0, 0, 0, 40, 30, 0, ""},
      {"XMP malformed only", "jpg",
       {"set Xmp.exif.DateTimeOriginal yesterday", "set Xmp.photoshop.DateCreated 2017-05-06 07:08:09",
        "set Xmp.xmp.CreateDate 2017-05-06T07:08:09+0900"},
       {}, "", 0, 0, 0, 40, 30, 0, ""},
      {"XMP before IPTC and the last change", "jpg",
       {"set Xmp.xmp.CreateDate 2014-01-01", "set Iptc.Application2.DateCreated 2013-01-01",
        "set Exif.Image.DateTime 2021:01:01 10:00:00"},
       {}, "2014:01:01 00:00:00", 0, 0, 0, 40, 30, 0, ""},
      {"IPTC only", "jpg",
       {"set Iptc.Application2.DateCreated 2015-06-07", "set Iptc.Application2.TimeCreated 08:09:10+02:00"}, {},
       "2015:06:07 08:09:10", 0, 0, 0, 40, 30, 0, ""},
      {"IPTC date only", "jpg", {"set Iptc.Application2.DateCreated 2015-06-07"}, {}, "2015:06:07 00:00:00", 0, 0,
       0, 40, 30, 0, ""},
      {"only the last change", "jpg", {"set Exif.Image.DateTime 2021:01:01 10:00:00"}, {}, "2021:01:01 10:00:00",
       0, 0, 0, 40, 30, 0, ""},
      {"XMP position", "jpg",
       {"set Xmp.exif.GPSLatitude 37,20.5N", "set Xmp.exif.GPSLongitude 122,1,30W"}, {}, "", 1, 37341666,
       -122025000, 40, 30, 0, ""},
      {"EXIF position before XMP's", "jpg",
       {"set Exif.GPSInfo.GPSLatitude 10/1 0/1 0/1", "set Exif.GPSInfo.GPSLatitudeRef S",
        "set Exif.GPSInfo.GPSLongitude 20/1 0/1 0/1", "set Exif.GPSInfo.GPSLongitudeRef E",
        "set Xmp.exif.GPSLatitude 37,20.5N", "set Xmp.exif.GPSLongitude 122,1,30W"},
       {}, "", 1, -10000000, 20000000, 40, 30, 0, ""},
      {"XMP position malformed", "jpg",
       {"set Xmp.exif.GPSLatitude 91,0.0N", "set Xmp.exif.GPSLongitude 122,1,30W"}, {}, "", 0, 0, 0, 40, 30, 0,
       ""},
      {"XMP position with a wrong letter", "jpg",
       {"set Xmp.exif.GPSLatitude 37,20.5E", "set Xmp.exif.GPSLongitude 122,1,30W"}, {}, "", 0, 0, 0, 40, 30, 0,
       ""},
  };
  testutil::TempDir dir;
  Exiv2Dll dll = BuiltLibrary();
  int n = 0;
  for (const PhotoCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string photo = MakePhoto(dir, c, n++);
    // An empty path means the photo could not be prepared, which ends the test here instead of
    // showing up as a wrong answer below.
    ASSERT_FALSE(photo.empty());
    ASSERT_FALSE(dll.OpenImage(photo));
    std::string when = "stale";
    EXPECT_FALSE(dll.GetImagePhotoDateTime(&when));
    EXPECT_EQ(when, c.date);
    int32_t valid = -1, lat = -1, lon = -1;
    EXPECT_FALSE(dll.GetImageLocation(&valid, &lat, &lon));
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(lat, c.lat);
    EXPECT_EQ(lon, c.lon);
    int64_t w = -1, h = -1, o = -1;
    EXPECT_FALSE(dll.GetImageSize(&w, &h, &o));
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(o, c.orientation);
    // The camera read opens the photo by itself, so the checks below hold two separate ways of
    // reading to the same expected values.
    localfile::CameraTags tags;
    ASSERT_FALSE(dll.ReadCamera(photo, &tags));
    EXPECT_EQ(tags.make, c.make);
    EXPECT_EQ(tags.width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(tags.height, static_cast<uint32_t>(c.height));
    // Both directions count: the flag must be set with a valid position and clear without one,
    // when the latitude is 0 as well.
    EXPECT_EQ(tags.Has(localfile::CameraTags::kPosition), c.valid == 1);
    EXPECT_EQ(tags.latitude, c.lat);
  }
}

// A damaged HEIF file is an error (or what could be read) at once: cut at
// every length, its boxes' sizes broken, or named as a QuickTime movie.
TEST(ExivDllTest, DamagedHeifFilesFailFast) {
  testutil::TempDir dir;
  // The expected values stay blank because nothing here compares them; only the tags and the
  // layout matter for making the file.
  const PhotoCase phone{"phone", "heic", kPhoneTags, {"", 1, testutil::HeifLayout::kBaseOffsets}, "", 0, 0, 0, 0, 0, 0, ""};
  const std::string good = MakePhoto(dir, phone, 0);
  ASSERT_FALSE(good.empty());
  const std::string bytes = testutil::ReadFile(good);
  std::vector<std::string> damaged;
  // Every seventh length is tried, beginning with the empty file, which keeps the number of files
  // down while still cutting inside headers as well as data.
  for (size_t cut = 0; cut < bytes.size(); cut += 7) damaged.push_back(bytes.substr(0, cut));
  // A box starts with a four-byte size followed by its four-byte type. Looking at every offset
  // finds the nested boxes too, without following the sizes.
  for (size_t at = 0; at + 8 <= bytes.size(); ++at) {
    // Every box header: its size as 0, 1 (a large size follows), 7 and all ones.
    if (bytes.compare(at + 4, 4, "meta") && bytes.compare(at + 4, 4, "iloc") && bytes.compare(at + 4, 4, "iinf") &&
        bytes.compare(at + 4, 4, "ipco") && bytes.compare(at + 4, 4, "infe") && bytes.compare(at + 4, 4, "mdat") &&
        bytes.compare(at + 4, 4, "ftyp") && bytes.compare(at + 4, 4, "iprp"))
      continue;
    for (uint32_t size : {0u, 1u, 7u, 0xFFFFFFFFu}) {
      std::string b = bytes;
      // Sizes are stored with the highest byte first: the shifts are 24, 16, 8 and 0, so 7 is
      // written as 00 00 00 07.
      for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(size >> (24 - 8 * i));
      damaged.push_back(b);
    }
  }
  // Every brand that of a QuickTime movie: no photo is read as one.
  std::string movie = bytes;
  // The file starts with its ftyp box, and only the lowest byte of that box's size is taken, so
  // the box has to be shorter than 256 bytes.
  const size_t ftyp = static_cast<unsigned char>(bytes[3]);
  for (size_t at = 8; at + 4 <= ftyp; at += 4) {
    // Offset 8 holds the main brand and the compatible ones start at 16. The four bytes at 12
    // between them are a version, not a brand, and stay.
    if (at != 12) movie.replace(at, 4, "qt  ");
  }
  // Has to be added last: the check after the loop finds this file by the highest number.
  damaged.push_back(movie);
  Exiv2Dll dll = BuiltLibrary();
  int n = 0;
  for (const std::string& b : damaged) {
    const std::string path = dir / ("d" + std::to_string(n++) + ".heic");
    testutil::WriteFile(path, b);
    // The clock starts after the file is written, so the bound covers the two reads only. Their
    // results are ignored, as some damaged files can still be read in part.
    const auto start = std::chrono::steady_clock::now();
    localfile::CameraTags tags;
    (void)dll.OpenImage(path);
    (void)dll.ReadCamera(path, &tags);
    // Does not hang: a reader that spins over a damaged file for minutes fails this generous bound.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << n;
  }
  EXPECT_TRUE(dll.OpenImage(dir / ("d" + std::to_string(n - 1) + ".heic")));  // no video reader for a photo
}

}  // namespace
