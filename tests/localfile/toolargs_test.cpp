/*
 * Compares the argument lists that the localfile helpers build for the picture converter and the
 * video tool with lists written out in full, so the order of arguments counts as much as their
 * values. For pictures, the orientation decides whether the sides swap, the fitted size follows
 * from the box, and the JPEG decoder's size hint follows from the fitted size. The small helpers
 * behind those steps also have tables of their own, which helps to place a failure in a picture
 * list. Nothing here starts a tool; "in" and "out.png" are only strings.
 */
#include "localfile/toolargs.h"
#include "localfile/toolpool.h"

#include <gtest/gtest.h>

namespace {

using localfile::FitInBox;
using localfile::PictureArgs;
using localfile::PictureHead;
using localfile::PictureRun;
using localfile::PixelSize;
using Args = std::vector<std::string>;

// Each expected size is what /usr/bin/convert -resize gives for the case.
TEST(ToolArgsTest, FitInBoxIsTheConvertersResizeRule) {
  // One scale serves both sides, the smaller of boxW/w and boxH/h, and each result is rounded to
  // nearest. 1999x1333 in 512x384 scales by 512/1999, so the height is 341.4 and becomes 341.
  // 10000x7 would give a height of 0.36, which is raised to 1 so that no side vanishes. Small
  // pictures are enlarged: 5x3 in 8x8 scales by 1.6 to 8x4.8, hence 8x5.
  struct Case {
    uint32_t w, h, boxW, boxH, outW, outH;
  } cases[] = {
      {4000, 3000, 512, 384, 512, 384}, {3000, 4000, 512, 384, 288, 384}, {4001, 2999, 512, 384, 512, 384},
      {1999, 1333, 512, 384, 512, 341}, {6000, 1500, 512, 384, 512, 128}, {100, 10000, 512, 384, 4, 384},
      {1, 1, 512, 384, 384, 384},       {512, 384, 512, 384, 512, 384},   {300, 200, 512, 384, 512, 341},
      {1000, 999, 512, 384, 384, 384},  {720, 576, 512, 384, 480, 384},   {2999, 4001, 384, 512, 384, 512},
      {4000, 3000, 320, 240, 320, 240}, {1280, 721, 320, 240, 320, 180},  {10000, 7, 512, 384, 512, 1},
      {3264, 2448, 384, 512, 384, 288}, {5, 3, 8, 8, 8, 5},
  };
  for (const Case& c : cases) {
    // The parentheses around PixelSize keep the comma inside its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(FitInBox(c.w, c.h, c.boxW, c.boxH), (PixelSize{c.outW, c.outH}))
        << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
  }
}

// A head with both the JPEG mark and a size, the two things the decoder hint depends on. The other
// fields keep their defaults.
PictureHead Jpeg(uint32_t w, uint32_t h) {
  PictureHead head;
  head.jpeg = true;
  head.width = w;
  head.height = h;
  return head;
}

TEST(ToolArgsTest, PictureArgsShrinkALargeJpegWhileDecoding) {
  const std::string level = "png:compression-level=" + std::to_string(localfile::kPngCompressionLevel);
  // The arguments after the input and its turn. A size ending in "!" is taken exactly by the
  // converter, and one without it is a box that the converter fits the picture into itself.
  auto tail = [&](const std::string& resize) { return Args{"-resize", resize, "+profile", "*", "-define", level, "out.png"}; };
  // The first list is taken by value, so it can be extended and returned without touching the
  // caller's.
  auto join = [](Args a, const Args& b) { a.insert(a.end(), b.begin(), b.end()); return a; };
  PictureHead notJpeg;
  notJpeg.width = 4000;  // a size without the JPEG mark is no JPEG's
  notJpeg.height = 3000;
  PictureHead unsized;
  unsized.jpeg = true;
  PictureHead heif;
  heif.heif = true;
  // The hint is twice the fitted size, given in the stored picture's sides. For 4000x3000 with
  // orientation 6 the upright picture is 3000x4000, which fits 512x384 as 288x384; doubled that is
  // 576x768, and swapped back it is 768x576. With a hint the resize is exact. Without one, the
  // plain box is passed on.
  struct Case {
    const char* what;
    PictureHead head;
    uint32_t orientation;
    uint32_t boxW, boxH;
    // Zero leaves the thread limit out; one puts it before everything else, ahead of the input it
    // has to govern.
    int threads;
    Args want;
  } cases[] = {
      {"12 MP JPEG", Jpeg(4000, 3000), 0, 512, 384, 0,
       join({"-define", "jpeg:size=1024x768", "in"}, tail("512x384!"))},
      {"one thread", Jpeg(4000, 3000), 0, 512, 384, 1,
       join({"-limit", "thread", "1", "-define", "jpeg:size=1024x768", "in"}, tail("512x384!"))},
      {"portrait in the landscape box", Jpeg(3000, 4000), 0, 512, 384, 0,
       join({"-define", "jpeg:size=576x768", "in"}, tail("288x384!"))},
      {"turned a quarter: the hint is the stored picture's", Jpeg(4000, 3000), 6, 512, 384, 0,
       join({"-define", "jpeg:size=768x576", "in", "-rotate", "90"}, tail("288x384!"))},
      {"turned a half", Jpeg(4000, 3000), 3, 512, 384, 0,
       join({"-define", "jpeg:size=1024x768", "in", "-rotate", "180"}, tail("512x384!"))},
      {"rounding of the size is ours", Jpeg(1999, 1333), 0, 320, 240, 0,
       join({"-define", "jpeg:size=640x426", "in"}, tail("320x213!"))},
      {"exactly twice the thumbnail", Jpeg(1024, 768), 0, 512, 384, 0,
       join({"-define", "jpeg:size=1024x768", "in"}, tail("512x384!"))},
      {"under twice: the decoder would enlarge it", Jpeg(1023, 768), 0, 512, 384, 0,
       join({"in"}, tail("512x384"))},
      {"small JPEG", Jpeg(64, 48), 0, 512, 384, 1, join({"-limit", "thread", "1", "in"}, tail("512x384"))},
      {"not a JPEG", notJpeg, 8, 512, 384, 0, join({"in", "-rotate", "-90"}, tail("512x384"))},
      {"JPEG of unknown size", unsized, 0, 512, 384, 0, join({"in"}, tail("512x384"))},
      {"empty box", Jpeg(4000, 3000), 0, 0, 0, 0, join({"in"}, tail("0x0"))},
      {"mirrored across the diagonal: sides swapped as for a quarter turn", Jpeg(4000, 3000), 5, 512, 384, 0,
       join({"-define", "jpeg:size=768x576", "in", "-transpose"}, tail("288x384!"))},
      {"mirrored across the other diagonal", Jpeg(3000, 4000), 7, 512, 384, 0,
       join({"-define", "jpeg:size=768x1024", "in", "-transverse"}, tail("512x384!"))},
      {"mirrored left to right: sides kept", Jpeg(4000, 3000), 2, 512, 384, 0,
       join({"-define", "jpeg:size=1024x768", "in", "-flop"}, tail("512x384!"))},
      {"mirrored top to bottom", Jpeg(4000, 3000), 4, 512, 384, 0,
       join({"-define", "jpeg:size=1024x768", "in", "-flip"}, tail("512x384!"))},
      {"turned back a quarter", Jpeg(4000, 3000), 8, 512, 384, 0,
       join({"-define", "jpeg:size=768x576", "in", "-rotate", "-90"}, tail("288x384!"))},
      {"a HEIF is shown by its own rotation: no EXIF turn", heif, 6, 512, 384, 0, join({"in"}, tail("512x384"))},
      {"orientation out of range: as stored", Jpeg(64, 48), 9, 512, 384, 0, join({"in"}, tail("512x384"))},
  };
  for (const Case& c : cases) {
    PictureRun run;
    run.input = "in";
    run.output = "out.png";
    run.orientation = c.orientation;
    run.boxWidth = c.boxW;
    run.boxHeight = c.boxH;
    run.head = c.head;
    run.threads = c.threads;
    // The whole list is compared, so a surplus, missing or misplaced argument fails the case named
    // by the message.
    EXPECT_EQ(PictureArgs(run), c.want) << c.what;
  }
}

TEST(ToolArgsTest, APreviewOnlyShrinksIsLimitedAndWritesAJpegOnWhite) {
  // The resource limits come first, before the hint and the input, because the converter must know
  // them by the time it reads the picture.
  const Args limits = {"-limit", "memory", "256MiB", "-limit", "map", "512MiB", "-limit", "disk", "1GiB"};
  // JPEG has no transparency, so the alpha channel is flattened onto white before the resize. The
  // ">" that the cases add to the box means shrink only: a smaller picture keeps its size.
  auto tail = [](const std::string& resize) {
    return Args{"-background", "white", "-alpha", "remove", "-resize", resize, "+profile", "*",
                "-quality", std::to_string(localfile::kPreviewQuality), "out.jpg"};
  };
  auto join = [](Args a, const Args& b) { a.insert(a.end(), b.begin(), b.end()); return a; };
  // The hint follows the same rule as for thumbnails. 6000x4000 with orientation 8 stands upright
  // as 4000x6000 and fits 2048x2048 as 1365x2048; doubled and swapped back, the hint is 4096x2730.
  // 2048x1536 is less than twice its fitted size, so it gets no hint.
  struct Case {
    const char* what;
    PictureHead head;
    uint32_t orientation;
    Args want;
  } cases[] = {
      {"a HEIF (no JPEG head)", PictureHead(), 0, join(limits, join({"in"}, tail("2048x2048>")))},
      {"a TIFF turned", PictureHead(), 6, join(limits, join({"in", "-rotate", "90"}, tail("2048x2048>")))},
      {"a raw photo's small preview keeps its size", Jpeg(1616, 1080), 0,
       join(limits, join({"in"}, tail("2048x2048>")))},
      {"a raw photo's large preview shrinks while decoding", Jpeg(6000, 4000), 8,
       join(limits, join({"-define", "jpeg:size=4096x2730", "in", "-rotate", "-90"}, tail("1365x2048!")))},
      {"a preview the box fits exactly", Jpeg(2048, 1536), 1, join(limits, join({"in"}, tail("2048x2048>")))},
  };
  for (const Case& c : cases) {
    PictureRun run;
    run.input = "in";
    run.output = "out.jpg";
    run.orientation = c.orientation;
    run.boxWidth = 2048;
    run.boxHeight = 2048;
    run.head = c.head;
    // This flag alone selects the preview form; the thread count stays at its default, and no
    // thread limit is expected.
    run.preview = true;
    EXPECT_EQ(PictureArgs(run), c.want) << c.what;
  }
}

TEST(ToolArgsTest, UprightOperatorsForEachOrientation) {
  // The index is the EXIF orientation. 1 is already upright, while 0 and 9 lie outside the valid 1
  // to 8 and leave the picture as stored.
  const Args want[] = {{},           {},         {"-flop"},         {"-rotate", "180"}, {"-flip"},
                       {"-transpose"}, {"-rotate", "90"}, {"-transverse"}, {"-rotate", "-90"}, {}};
  for (uint32_t o = 0; o < 10; ++o) {
    EXPECT_EQ(localfile::UprightArgs(o), want[o]) << o;
    EXPECT_EQ(localfile::SwapsSides(o), o >= 5 && o <= 8) << o;
  }
}

TEST(ToolArgsTest, VideoFrameIsScaledByTheVideoTool) {
  // The filter repeats the FitInBox rule in the video tool's own expressions: the smaller ratio,
  // floor(x+0.5) for rounding and at least 1. A 1920x1080 frame gives 512x288. The commas inside
  // min and max carry a backslash because a bare comma would end the filter.
  EXPECT_EQ(localfile::VideoFrameArgs("in.mp4", 512, 384, "out.png"),
            (Args{"-y", "-ss", "00:00:1", "-i", "in.mp4", "-frames", "1", "-vf",
                  "scale=w='max(floor(min(512/iw\\,384/ih)*iw+0.5)\\,1)':h='max(floor(min(512/iw\\,384/ih)*ih+0.5)\\,1)'"
                  ":flags=lanczos+accurate_rnd+full_chroma_int",
                  "-compression_level", std::to_string(localfile::kPngCompressionLevel), "-pred", "mixed", "-f",
                  "image2", "out.png"}));
  // The full frame is taken at the same moment but without a scale filter or PNG options.
  EXPECT_EQ(localfile::FullFrameArgs("in.mp4", "out.jpg"),
            (Args{"-y", "-ss", "00:00:1", "-i", "in.mp4", "-frames", "1", "-f", "image2", "out.jpg"}));
  // Only a final ".png", in either case, counts. A folder called "t.png" or a name ending in "png"
  // without the dot does not.
  struct Case {
    const char* destination;
    bool thumbnail;
  } cases[] = {{"/t/x.png", true}, {"/t/x.PNG", true}, {"x.png", true},     {"/t/x.jpg", false},
               {"/t/x", false},    {"/t.png/x", false}, {"/t/xpng", false}, {"", false}};
  for (const Case& c : cases) EXPECT_EQ(localfile::FrameIsThumbnail(c.destination), c.thumbnail) << c.destination;
}

TEST(ToolArgsTest, ConverterThreadsFollowThePool) {
  // A pool of one gives 0, which PictureArgs treats as no limit; from two workers on, each
  // converter is held to one thread.
  EXPECT_EQ(localfile::ConverterThreadsFor(1), 0);
  EXPECT_EQ(localfile::ConverterThreadsFor(2), 1);
  EXPECT_EQ(localfile::ConverterThreadsFor(8), 1);
}

}  // namespace
