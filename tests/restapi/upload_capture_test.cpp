// An uploaded file is dated by its own capture time when it has one (a
// photo's through the metadata library, a video's through the probe, as an
// import reads them): a phone's browser reports when a file was picked, not
// when it was taken. The phone's date stays the fallback, and everything
// else about the record is as before. A HEIC is typed as HEIF.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "restapi/UploadFixture.h"
#include "restapi/ZoneScope.h"

namespace {

using linktest::UploadFixture;
using linktest::ZoneScope;

// The phone's date of every announcement here (1523000000000 ms) in UTC.
const char* kPicked = "2018-04-06 07:33:20";

struct CaptureUpload : UploadFixture {
  CaptureUpload() {
    tp.ExivDll.Init(testutil::BinaryDir() + "/libexiv");
    tp.VideoProbe = testutil::kFfprobe;
    tp.VideoProbeLimitMs = testutil::kProbeLimitMs;
    Restart();  // the link takes a copy of the engine's set-up
  }

  std::string Row(const std::string& content) {
    return fx.QueryText("SELECT FileTypeId||'|'||CreateTime||'|'||ModifyTime||'|'||Isinvalid||'|'||Lat||'|'||Long "
                        "FROM MediaFile WHERE FileMD5=?",
                        {util::GetStrMD5(content, true)});
  }
};

TEST(UploadCaptureTest, PhotosAndVideosPickedLaterThanTakenKeepTheirCaptureTime) {
  ZoneScope zone("UTC0");
  CaptureUpload f;
  const std::string auth = f.Login("42");
  const std::string src = f.media / "src";
  ASSERT_TRUE(testutil::MakeJpeg(src + "/taken.jpg", 64, 48));
  ASSERT_TRUE(testutil::SetExif(src + "/taken.jpg", {"set Exif.Photo.DateTimeOriginal 2010:01:02 03:04:05"}));
  ASSERT_TRUE(testutil::MakeJpeg(src + "/plain.jpg", 48, 64));
  ASSERT_TRUE(testutil::MakeJpeg(src + "/future.jpg", 40, 30));
  ASSERT_TRUE(testutil::SetExif(src + "/future.jpg", {"set Exif.Photo.DateTimeOriginal 2099:01:01 00:00:00"}));
  ASSERT_TRUE(testutil::MakeTaggedVideo(src + "/clip.mp4", {"creation_time=2005-07-01T10:20:30Z"}));
  ASSERT_TRUE(testutil::MakeTaggedVideo(src + "/phone.mov", {"creation_time=2012-03-04T20:00:00Z"}));
  ASSERT_TRUE(testutil::SetQuickTimeTags(src + "/phone.mov", {"-Keys:CreationDate=2012-03-04T13:00:00-07:00"}));
  ASSERT_TRUE(testutil::MakeTaggedVideo(src + "/bare.mp4", {}));
  struct Case {
    const char* file;
    const char* name;  // as the phone names it
    const char* row;   // FileTypeId|CreateTime|ModifyTime|Isinvalid|Lat|Long
  } cases[] = {
      {"taken.jpg", "IMG_0001.JPG", "2|2010-01-02 03:04:05|2018-03-25 17:46:40|1|45500000|-122419400"},
      {"plain.jpg", "IMG_0002.JPG", "2|2018-04-06 07:33:20|2018-03-25 17:46:40|1|45500000|-122419400"},
      // A capture time that is no earlier than the file's own times is not one.
      {"future.jpg", "IMG_0003.JPG", "2|2018-04-06 07:33:20|2018-03-25 17:46:40|1|45500000|-122419400"},
      {"clip.mp4", "VID_0001.mp4", "113|2005-07-01 10:20:30|2018-03-25 17:46:40|1|45500000|-122419400"},
      // QuickTime's phone date keeps the phone's wall clock.
      {"phone.mov", "IMG_0004.MOV", "107|2012-03-04 13:00:00|2018-03-25 17:46:40|1|45500000|-122419400"},
      {"bare.mp4", "VID_0002.mp4", "113|2018-04-06 07:33:20|2018-03-25 17:46:40|1|45500000|-122419400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string content = testutil::ReadFile(src + "/" + c.file);
    ASSERT_EQ(f.Upload(auth, c.name, content).Result, 16);
    EXPECT_EQ(f.Row(content), c.row);
    // The file keeps the phone's date as its access time, as before.
    struct stat st {};
    ASSERT_EQ(stat((f.MonthFolder("42") + "/" + c.name).c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1523000000);
  }
}

TEST(UploadCaptureTest, AHeicIsTypedAsHeifAndAFileCompleteAtItsTargetIsDatedToo) {
  ZoneScope zone("UTC0");
  CaptureUpload f;
  const std::string auth = f.Login("42");
  const std::string heic = linktest::Content(3000, 7);  // no metadata the library reads
  ASSERT_EQ(f.Upload(auth, "IMG_0005.HEIC", heic).Result, 16);
  EXPECT_EQ(f.Row(heic), "10|2018-04-06 07:33:20|2018-03-25 17:46:40|1|45500000|-122419400");

  // A clip already complete at its target path is catalogued in place, dated
  // by its container as well.
  const std::string src = f.media / "src";
  ASSERT_TRUE(testutil::MakeTaggedVideo(src + "/clip.mp4", {"creation_time=2005-07-01T10:20:30Z"}));
  const std::string clip = testutil::ReadFile(src + "/clip.mp4");
  testutil::WriteFile(f.MonthFolder("42") + "/VID_0009.mp4", clip);
  EXPECT_EQ(f.Announce(auth, "VID_0009.mp4", clip).Result, 15);
  EXPECT_EQ(f.Row(clip), "113|2005-07-01 10:20:30|2018-03-25 17:46:40|1|45500000|-122419400");
}

TEST(UploadCaptureTest, WithoutItsReadersAnUploadIsDatedByThePhone) {
  ZoneScope zone("UTC0");
  UploadFixture f;  // neither the metadata library nor the probe is set up
  const std::string auth = f.Login("42");
  ASSERT_TRUE(testutil::MakeTaggedVideo(f.media / "src/clip.mp4", {"creation_time=2005-07-01T10:20:30Z"}));
  const std::string clip = testutil::ReadFile(f.media / "src/clip.mp4");
  ASSERT_EQ(f.Upload(auth, "VID_0001.mp4", clip).Result, 16);
  EXPECT_EQ(f.fx.QueryText("SELECT CreateTime FROM MediaFile WHERE FileMD5=?", {util::GetStrMD5(clip, true)}),
            kPicked);
}

}  // namespace
