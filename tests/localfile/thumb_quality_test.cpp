// The thumbnails that the tools make with the thumbnail maker's arguments
// against those of the converter's former arguments (the full picture
// decoded, then reduced): the same size to the pixel, and pictures as good
// (PSNR at least 35 dB) for real-looking photos, raw previews and video
// frames.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "localfile/thumb.h"
#include "localfile/toolargs.h"
#include "support/MediaFixtures.h"
#include "support/PhotoRecipe.h"
#include "support/TestUtil.h"

namespace {

using datalayer::ThumbKind;
using localfile::ThumbObject;

constexpr double kLowestPsnr = 35.0;

// A converter that appends its arguments, then "--", to `log` and runs the
// real one.
std::string LoggingConverter(const std::string& path, const std::string& log) {
  testutil::WriteFile(path, "#!/bin/sh\nfor a; do printf '%s\\n' \"$a\" >> '" + log + "'; done\necho -- >> '" +
                                log + "'\nexec " + testutil::kConvert + " \"$@\"\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

std::string Size(const std::string& png) {
  uint32_t w = 0, h = 0;
  if (!testutil::PngSize(png, &w, &h)) return "not a PNG";
  return std::to_string(w) + "x" + std::to_string(h);
}

// PSNR of `b` against `a` in dB (identical pictures give "inf").
double Psnr(const std::string& a, const std::string& b) {
  const testutil::RunResult r = testutil::Run({"/usr/bin/compare", "-metric", "PSNR", a, b, "null:"});
  const std::string text = r.out + r.err;
  if (text.rfind("inf", 0) == 0) return 1e9;
  return std::atof(text.c_str());
}

std::string Joined(const std::string& log) {
  std::string text = testutil::ReadFile(log);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

TEST(ThumbQualityTest, PhotosShrunkWhileDecodingMatchTheFullDecode) {
  testutil::TempDir dir;
  struct Photo {
    int w, h, seed;
    uint32_t boxW, boxH, orientation;
  } photos[] = {
      {4000, 3000, 0, 512, 384, 1},  // decoded at 3/8
      {3000, 4000, 1, 384, 512, 1},  // portrait
      {4000, 3000, 2, 512, 384, 6},  // turned: a portrait thumbnail in the landscape box
      {2999, 1999, 3, 512, 384, 8},  // odd sizes, decoded at 4/8 and rounded by the decoder
      {4000, 1000, 4, 512, 384, 1},  // panorama
      {3001, 2251, 5, 320, 240, 3},  // the phones' box, turned a half
      {2000, 1500, 6, 512, 384, 5},  // mirrored across the diagonal: sides swapped as for a quarter turn
      {1499, 2001, 7, 384, 512, 7},  // mirrored across the other diagonal
      {2000, 1500, 8, 512, 384, 2},  // mirrored left to right
  };
  const std::string log = dir / "convert.log";
  ThumbObject t;
  t.Init(LoggingConverter(dir / "convert", log), testutil::kFfmpeg);
  t.ConverterThreads = 1;
  double lowest = 1e9;
  int n = 0;
  for (const Photo& p : photos) {
    const std::string photo = dir / ("p" + std::to_string(n) + ".jpg");
    SCOPED_TRACE(photo);
    ASSERT_EQ(testutil::Run([&] {
                std::vector<std::string> a = {testutil::kConvert};
                for (const std::string& x : photorecipe::LikePhotoArgs(p.w, p.h, p.seed, photo)) a.push_back(x);
                return a;
              }()).exit_code,
              0);
    // The former arguments, straight to the converter.
    std::vector<std::string> was = {testutil::kConvert, photo};
    for (const std::string& a : localfile::UprightArgs(p.orientation)) was.push_back(a);
    const std::string box = std::to_string(p.boxW) + "x" + std::to_string(p.boxH);
    const std::string before = dir / ("before" + std::to_string(n) + ".png");
    was.insert(was.end(), {"-resize", box, "+profile", "*", before});
    ASSERT_EQ(testutil::Run(was).exit_code, 0);

    std::filesystem::remove(log);
    const std::string now = dir / ("t/now" + std::to_string(n) + ".png");
    ASSERT_FALSE(t.ThumbnailEx(ThumbKind::kImage, photo, p.boxW, p.boxH, p.orientation, now));
    EXPECT_NE(Joined(log).find("-define jpeg:size="), std::string::npos) << Joined(log);
    EXPECT_NE(Joined(log).find("-limit thread 1 "), std::string::npos) << Joined(log);
    EXPECT_EQ(Size(now), Size(before));
    const double db = Psnr(before, now);
    EXPECT_GE(db, kLowestPsnr);
    lowest = std::min(lowest, db);
    ++n;
  }
  std::printf("lowest PSNR against the full decode: %.2f dB\n", lowest);
  RecordProperty("lowest_psnr_db", std::to_string(lowest));
}

TEST(ThumbQualityTest, RawPreviewIsShrunkWhileDecodingByItsContent) {
  testutil::TempDir dir;
  ASSERT_EQ(testutil::Run([&] {
              std::vector<std::string> a = {testutil::kConvert};
              for (const std::string& x : photorecipe::LikePhotoArgs(2400, 1600, 7, dir / "preview.jpg")) a.push_back(x);
              return a;
            }()).exit_code,
            0);
  ASSERT_TRUE(testutil::MakeDng(dir / "shot.dng", dir / "preview.jpg"));
  const std::string log = dir / "convert.log";
  ThumbObject t;
  t.Init(LoggingConverter(dir / "convert", log), testutil::kFfmpeg);
  // The preview is written under the thumbnail's name (a ".png"): the
  // converter is told it is a JPEG by its content.
  ASSERT_FALSE(t.ThumbnailEx(ThumbKind::kRaw, dir / "shot.dng", 512, 384, 6, dir / "r/shot.png"));
  EXPECT_EQ(Size(dir / "r/shot.png"), "256x384");
  EXPECT_NE(Joined(log).find("-define jpeg:size=768x512 "), std::string::npos) << Joined(log);
  EXPECT_NE(Joined(log).find(" -resize 256x384! "), std::string::npos) << Joined(log);
  ASSERT_EQ(testutil::Run({testutil::kConvert, dir / "preview.jpg", "-rotate", "90", "-resize", "512x384", "+profile",
                           "*", dir / "before.png"})
                .exit_code,
            0);
  EXPECT_GE(Psnr(dir / "before.png", dir / "r/shot.png"), kLowestPsnr);
}

// testsrc2 clips of 1080p and 4K: the video tool writes the thumbnail
// itself, the converter never runs, and the frame is the one the converter
// made from the full frame.
TEST(ThumbQualityTest, VideoFrameIsScaledByTheVideoToolAlone) {
  testutil::TempDir dir;
  const std::string log = dir / "convert.log";
  ThumbObject t;
  t.Init(LoggingConverter(dir / "convert", log), testutil::kFfmpeg);
  struct Clip {
    const char* size;
    const char* landscape;  // in 512x384
    const char* phone;      // in 320x240
  } clips[] = {{"1920x1080", "512x288", "320x180"}, {"3840x2160", "512x288", "320x180"}};
  for (const Clip& c : clips) {
    SCOPED_TRACE(c.size);
    const std::string clip = dir / (std::string(c.size) + ".mp4");
    ASSERT_EQ(testutil::Run({testutil::kFfmpeg, "-y", "-v", "error", "-f", "lavfi", "-i",
                             std::string("testsrc2=duration=1.5:rate=10:size=") + c.size, "-c:v", "libx264",
                             "-preset", "ultrafast", "-pix_fmt", "yuv420p", clip})
                  .exit_code,
              0);
    const std::string thumb = dir / ("v/" + std::string(c.size) + ".png");
    const std::string phone = dir / ("v/" + std::string(c.size) + "-phone.png");
    ASSERT_FALSE(t.ThumbnailEx(ThumbKind::kVideo, clip, 384, 512, 0, thumb));
    ASSERT_FALSE(t.Thumbnail(ThumbKind::kVideo, clip, 320, 240, phone));
    EXPECT_EQ(Size(thumb), c.landscape);
    EXPECT_EQ(Size(phone), c.phone);
    EXPECT_FALSE(testutil::Exists(log)) << Joined(log);

    // The two steps as they were: the full frame, then the converter.
    const std::string frame = dir / "frame.png", before = dir / "before.png";
    ASSERT_EQ(testutil::Run({testutil::kFfmpeg, "-y", "-v", "error", "-ss", "00:00:1", "-i", clip, "-frames", "1",
                             "-f", "image2", frame})
                  .exit_code,
              0);
    ASSERT_EQ(testutil::Run({testutil::kConvert, frame, "-resize", "512x384", "+profile", "*", before}).exit_code, 0);
    EXPECT_EQ(Size(before), Size(thumb));
    EXPECT_GE(Psnr(before, thumb), kLowestPsnr);
  }
}

}  // namespace
