#include "localfile/thumb.h"

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "localfile/libfault.h"
#include "localfile/toolargs.h"
#include "platform/log/Quote.h"
#include "support/MediaFixtures.h"
#include "support/TestUtil.h"

namespace {

using datalayer::ThumbKind;

using localfile::ThumbObject;
using Lines = std::vector<std::string>;

// The lines of a tool log, temporary output names masked.
Lines ReadLines(const std::string& path) {
  std::istringstream in(testutil::MaskToolTempNames(testutil::ReadFile(path)));
  Lines out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Thumbnail boxes of the real tools: a PNG whose size is `w` x `h`.
void ExpectPng(const std::string& path, uint32_t w, uint32_t h) {
  uint32_t pw = 0, ph = 0;
  ASSERT_TRUE(testutil::PngSize(path, &pw, &ph)) << path << " is not a PNG";
  EXPECT_EQ(pw, w) << path;
  EXPECT_EQ(ph, h) << path;
}

ThumbObject RealTools() {
  ThumbObject t;
  t.Init(testutil::kConvert, testutil::kFfmpeg);
  return t;
}

TEST(ThumbTest, ToolsGetTheExactArgumentLists) {
  testutil::TempDir dir;
  std::string log = dir / "calls.log";
  testutil::WriteRecordingTool(dir / "convert.exe", "convert", log);
  testutil::WriteRecordingTool(dir / "ffmpeg.exe", "ffmpeg", log);
  ThumbObject t;
  t.Init(dir / "convert.exe", dir / "ffmpeg.exe");
  // Every tool writes beside the destination under a temporary name of the
  // destination's extension. The recording tools write nothing, so the
  // picture step after a video runs on the destination itself.
  const std::string src = "/m/a b.jpg", dst = dir / "t/x.png", out = dir / "t/.thumb-N.png";
  // No tool is given a source's name: each reads the file handed to it as
  // descriptor 3 (the source, or for the picture step after a video the
  // frame, else the destination). A video's frame is scaled into the box by
  // the video tool and written as the PNG thumbnail.
  const std::string in = "/dev/fd/3";
  auto ffmpeg = [&](uint32_t w, uint32_t h) {
    Lines l = {"ffmpeg"};
    for (const std::string& a : localfile::VideoFrameArgs(in, w, h, out)) l.push_back(a);
    l.push_back("--");
    return l;
  };
  // The source names no readable picture: the converter gets the box as it
  // is, and no decoding hint.
  const std::string level = "png:compression-level=" + std::to_string(localfile::kPngCompressionLevel);
  auto convert = [&](const std::string& from, const std::string& box, Lines rotate) {
    (void)from;
    Lines l = {"convert", in};
    l.insert(l.end(), rotate.begin(), rotate.end());
    l.insert(l.end(), {"-resize", box, "+profile", "*", "-define", level, out, "--"});
    return l;
  };
  auto concat = [](Lines a, const Lines& b) { a.insert(a.end(), b.begin(), b.end()); return a; };

  struct Case {
    const char* what;
    std::function<Error()> call;
    Lines want;
  };
  const Case cases[] = {
      {"picture", [&] { return t.Thumbnail(ThumbKind::kImage, src, 320, 240, dst); }, convert(src, "320x240", {})},
      {"type 2 is a video for Thumbnail", [&] { return t.Thumbnail(ThumbKind::kRaw, src, 320, 240, dst); },
       concat(ffmpeg(320, 240), convert(dst, "320x240", {}))},
      {"orientation 3", [&] { return t.ThumbnailEx(ThumbKind::kImage, src, 512, 384, 3, dst); },
       convert(src, "512x384", {"-rotate", "180"})},
      {"orientation 6", [&] { return t.ThumbnailEx(ThumbKind::kImage, src, 384, 512, 6, dst); },
       convert(src, "384x512", {"-rotate", "90"})},
      {"orientation 8", [&] { return t.ThumbnailEx(ThumbKind::kImage, src, 512, 384, 8, dst); },
       convert(src, "512x384", {"-rotate", "-90"})},
      {"mirrored orientation 2", [&] { return t.ThumbnailEx(ThumbKind::kImage, src, 512, 384, 2, dst); },
       convert(src, "512x384", {"-flop"})},
      {"mirrored orientation 4", [&] { return t.ThumbnailEx(ThumbKind::kImage, src, 512, 384, 4, dst); },
       convert(src, "512x384", {"-flip"})},
      {"mirrored orientation 5", [&] { return t.ThumbnailEx(ThumbKind::kImage, src, 512, 384, 5, dst); },
       convert(src, "512x384", {"-transpose"})},
      {"mirrored orientation 7", [&] { return t.ThumbnailEx(ThumbKind::kImage, src, 384, 512, 7, dst); },
       convert(src, "384x512", {"-transverse"})},
      {"Thumbnail never turns", [&] { return t.Thumbnail(ThumbKind::kImage, src, 320, 240, dst); },
       convert(src, "320x240", {})},
      {"orientation 0", [&] { return t.ThumbnailEx(ThumbKind::kImage, src, 512, 384, 0, dst); }, convert(src, "512x384", {})},
      {"videos always get the landscape box",
       [&] { return t.ThumbnailEx(ThumbKind::kVideo, src, 384, 512, 6, dst); },
       concat(ffmpeg(512, 384), convert(dst, "512x384", {}))},
      {"video before any photo", [&] { return t.ThumbnailEx(datalayer::FromInt<ThumbKind>(3), src, 0, 0, 0, dst); },
       concat(ffmpeg(512, 384), convert(dst, "512x384", {}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unlink(log.c_str());
    EXPECT_FALSE(c.call());
    EXPECT_EQ(ReadLines(log), c.want);
    EXPECT_EQ(t.ProcessState.load(), ThumbObject::kDone);
  }
  // The destination's folder was made before the tool ran.
  EXPECT_TRUE(testutil::Exists(dir / "t"));
}

// Each of the eight orientations gives the thumbnail that the converter's
// -auto-orient gives from the photo's EXIF orientation, in the box chosen
// from the stored sides; a HEIC is shown by its rotation box alone.
TEST(ThumbTest, EveryOrientationIsShownUprightAsAutoOrientShowsIt) {
  testutil::TempDir dir;
  ThumbObject t = RealTools();
  for (uint32_t o = 1; o <= 8; ++o) {
    SCOPED_TRACE("orientation " + std::to_string(o));
    const std::string photo = dir / ("o" + std::to_string(o) + ".jpg");
    ASSERT_TRUE(testutil::MakeQuadrantJpeg(photo, 120, 80));
    ASSERT_TRUE(testutil::SetExif(photo, {"set Exif.Image.Orientation " + std::to_string(o)}));
    const std::string want = dir / ("want" + std::to_string(o) + ".png");
    ASSERT_EQ(testutil::Run({testutil::kConvert, photo, "-auto-orient", "-resize", "512x384", want}).exit_code, 0);
    const std::string got = dir / ("t/got" + std::to_string(o) + ".png");
    ASSERT_FALSE(t.ThumbnailEx(ThumbKind::kImage, photo, 512, 384, o, got));
    uint32_t ww = 0, wh = 0;
    ASSERT_TRUE(testutil::PngSize(want, &ww, &wh));
    ExpectPng(got, ww, wh);
    EXPECT_EQ(testutil::Quadrants(got), testutil::Quadrants(want));
    EXPECT_EQ(testutil::Quadrants(got).size(), 4u);
  }
  // The quadrants really tell the turns apart.
  EXPECT_NE(testutil::Quadrants(dir / "want5.png"), testutil::Quadrants(dir / "want7.png"));
  EXPECT_NE(testutil::Quadrants(dir / "want2.png"), testutil::Quadrants(dir / "want4.png"));
}

TEST(ThumbTest, RelativePathsNeverReadAsOptions) {
  testutil::TempDir dir;
  std::string log = dir / "calls.log";
  testutil::WriteRecordingTool(dir / "convert.exe", "convert", log);
  ThumbObject t;
  t.Init(dir / "convert.exe", dir / "ffmpeg.exe");
  EXPECT_FALSE(t.Thumbnail(ThumbKind::kImage, "-delete.jpg", 8, 8, "png:out.png"));
  EXPECT_EQ(ReadLines(log),
            (Lines{"convert", "/dev/fd/3", "-resize", "8x8", "+profile", "*", "-define",
                   "png:compression-level=" + std::to_string(localfile::kPngCompressionLevel), "./.thumb-N.png",
                   "--"}));
}

TEST(ThumbTest, MissingToolsAreStartErrors) {
  testutil::TempDir dir;
  std::string convert = dir / "bin/convert.exe", ffmpeg = dir / "bin/ffmpeg.exe";
  ThumbObject t;
  t.Init(convert, ffmpeg);
  std::string dst = dir / "deep/er/x.png";

  Error err = t.Thumbnail(ThumbKind::kImage, dir / "a.jpg", 320, 240, dst);
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find(convert), std::string::npos) << err.message();
  EXPECT_TRUE(testutil::Exists(dir / "deep/er"));  // folders made with all parents

  // Both tools missing: the converter's error is the one returned.
  err = t.ThumbnailEx(ThumbKind::kVideo, dir / "a.mp4", 512, 384, 0, dst);
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find(convert), std::string::npos) << err.message();

  // Only the video tool missing: the picture step still runs and succeeds.
  testutil::WriteRecordingTool(convert, "convert", dir / "log");
  EXPECT_FALSE(t.Thumbnail(ThumbKind::kRaw, dir / "a.mp4", 320, 240, dst));
  EXPECT_EQ(ReadLines(dir / "log").front(), "convert");

  // An empty destination has no folder to make; the tool then fails on it.
  EXPECT_FALSE(t.Thumbnail(ThumbKind::kImage, dir / "a.jpg", 8, 8, ""));
}

TEST(ThumbTest, RealPicturesBecomePngsWithinTheirBox) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::MakeJpeg(dir / "wide.jpg", 800, 600));
  ASSERT_TRUE(testutil::MakeJpeg(dir / "tall.jpg", 300, 600));
  ThumbObject t = RealTools();

  EXPECT_FALSE(t.Thumbnail(ThumbKind::kImage, dir / "wide.jpg", 320, 240, dir / "a/wide.png"));
  ExpectPng(dir / "a/wide.png", 320, 240);
  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kImage, dir / "tall.jpg", 512, 384, 0, dir / "a/tall.png"));
  ExpectPng(dir / "a/tall.png", 192, 384);
  // Turned a quarter: 800x600 becomes 600x800, fitted into 384x512.
  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kImage, dir / "wide.jpg", 384, 512, 6, dir / "a/turned.png"));
  ExpectPng(dir / "a/turned.png", 384, 512);

  // A picture of several frames gives one thumbnail, of its first frame.
  ASSERT_EQ(testutil::Run({testutil::kConvert, "-size", "40x20", "xc:red", "-size", "20x40",
                           "xc:blue", dir / "anim.gif"})
                .exit_code,
            0);
  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kImage, dir / "anim.gif", 512, 384, 0, dir / "a/anim.png"));
  ExpectPng(dir / "a/anim.png", 512, 256);
  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kImage, dir / "anim.gif", 512, 384, 6, dir / "a/anim6.png"));
  ExpectPng(dir / "a/anim6.png", 192, 384);
  EXPECT_FALSE(testutil::Exists(dir / "a/anim-0.png"));
  EXPECT_FALSE(testutil::Exists(dir / "a/anim-1.png"));
  EXPECT_FALSE(testutil::Exists(dir / "a/anim6-1.png"));

  // Names the converter would read as a file pattern still give a thumbnail,
  // and nothing is left beside it.
  for (const char* name : {"p[1].jpg", "a *?.jpg", "b.jp[g"}) {
    std::filesystem::copy_file(dir / "wide.jpg", dir / name);
    EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kImage, dir / name, 320, 240, 6, dir / "n/x.png")) << name;
    ExpectPng(dir / "n/x.png", 180, 240);
    EXPECT_EQ(testutil::Run({"ls", "-A", dir / "n"}).out, "x.png\n") << name;
    std::filesystem::remove(dir / "n/x.png");
  }

  // An unreadable picture: no thumbnail and no error.
  testutil::WriteFile(dir / "bad.jpg", "not a picture");
  EXPECT_FALSE(t.Thumbnail(ThumbKind::kImage, dir / "bad.jpg", 320, 240, dir / "a/bad.png"));
  EXPECT_FALSE(testutil::Exists(dir / "a/bad.png"));
}

// The names a tool would read as more than a name: patterns, lists, coder
// prefixes, frame suffixes, frame numbers, a home folder, a line end, bytes
// that are not UTF-8.
const char* const kOddNames[] = {"a{b}", "${x}", "a}b", "@x", "msl:x", "x[0]", "a%d", "a*b", "a[1]",
                                 "#x", "~x", "-x", "a\nb", "\xff\xfe"};

// Every photo and video gets its thumbnail whatever its name, also in a
// folder of the same name, and a PNG named ".jpg" is read as the PNG it is.
TEST(ThumbTest, EveryNameGetsItsThumbnail) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::MakeJpeg(dir / "photo.jpg", 80, 60));
  ASSERT_TRUE(testutil::MakeVideo(dir / "clip.mp4", 2, 64, 36));
  ASSERT_EQ(testutil::Run({testutil::kConvert, "-size", "40x20", "xc:red", dir / "red.png"}).exit_code, 0);
  ThumbObject t = RealTools();
  for (const char* odd : kOddNames) {
    const std::string name = odd;
    SCOPED_TRACE(vlog::Quote(name));
    const std::string folder = dir / ("in/" + name);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(dir / "photo.jpg", folder + "/" + name + ".jpg");
    std::filesystem::copy_file(dir / "clip.mp4", folder + "/" + name + ".mp4");
    const std::string out = dir / ("out/" + name);
    EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kImage, folder + "/" + name + ".jpg", 512, 384, 0, out + "/p.png"));
    ExpectPng(out + "/p.png", 512, 384);
    EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kVideo, folder + "/" + name + ".mp4", 512, 384, 0, out + "/v.png"));
    ExpectPng(out + "/v.png", 512, 288);
    EXPECT_EQ(testutil::Run({"ls", "-A", out}).out, "p.png\nv.png\n");
  }
  std::filesystem::copy_file(dir / "red.png", dir / "in/a{b}/red.png.jpg");
  EXPECT_FALSE(t.Thumbnail(ThumbKind::kImage, dir / "in/a{b}/red.png.jpg", 320, 240, dir / "out/r.png"));
  ExpectPng(dir / "out/r.png", 320, 160);
}

// The tools read the very file that was opened, whatever lies at its path
// when they run; a link in a source's place is not opened.
TEST(ThumbTest, ToolsReadTheOpenFileNotThePath) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::MakeJpeg(dir / "photo.jpg", 80, 60));
  ASSERT_TRUE(testutil::MakeJpeg(dir / "other.jpg", 30, 60));
  const int fd = ::open((dir / "photo.jpg").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::filesystem::rename(dir / "photo.jpg", dir / "moved.jpg");
  ASSERT_EQ(symlink((dir / "other.jpg").c_str(), (dir / "photo.jpg").c_str()), 0);
  ThumbObject t = RealTools();
  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kImage, fd, dir / "photo.jpg", 512, 384, 0, dir / "t/a.png"));
  ExpectPng(dir / "t/a.png", 512, 384);  // the opened photo, not the other one
  ::close(fd);
  EXPECT_FALSE(t.Thumbnail(ThumbKind::kImage, dir / "photo.jpg", 512, 384, dir / "t/b.png"));
  EXPECT_FALSE(testutil::Exists(dir / "t/b.png"));
}

// The links by which earlier versions handed some sources to the converter
// ("<thumbnail>.png.source.<ext>") go with the first thumbnail made in their
// folder; files of other names, and a regular file of that form, stay.
TEST(ThumbTest, OldSourceLinksAreSweptAway) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::MakeJpeg(dir / "photo.jpg", 80, 60));
  const std::string s = dir / "sweep";
  std::filesystem::create_directories(s);
  ASSERT_EQ(symlink((dir / "photo.jpg").c_str(), (s + "/ABC.png.source.jpg").c_str()), 0);
  ASSERT_EQ(symlink((dir / "photo.jpg").c_str(), (s + "/DEF.png.source").c_str()), 0);
  ASSERT_EQ(symlink((dir / "photo.jpg").c_str(), (s + "/mine.jpg").c_str()), 0);
  testutil::WriteFile(s + "/GHI.png.source.jpg", "a file, not a link");
  ThumbObject t = RealTools();
  EXPECT_FALSE(t.Thumbnail(ThumbKind::kImage, dir / "photo.jpg", 32, 24, s + "/x.png"));
  EXPECT_EQ(testutil::Run({"ls", "-A", s}).out, "GHI.png.source.jpg\nmine.jpg\nx.png\n");
}

TEST(ThumbTest, RealVideoGivesOneFrameAndShortVideoNone) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::MakeVideo(dir / "clip.mp4", 2, 320, 180));
  ASSERT_TRUE(testutil::MakeVideo(dir / "short.mp4", 0.5, 320, 180));
  ThumbObject t = RealTools();

  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kVideo, dir / "clip.mp4", 384, 512, 0, dir / "v/clip.png"));
  ExpectPng(dir / "v/clip.png", 512, 288);
  EXPECT_FALSE(t.Thumbnail(ThumbKind::kVideo, dir / "clip.mp4", 320, 240, dir / "v/phone.png"));
  ExpectPng(dir / "v/phone.png", 320, 180);

  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kVideo, dir / "short.mp4", 512, 384, 0, dir / "v/short.png"));
  EXPECT_FALSE(testutil::Exists(dir / "v/short.png"));
}

TEST(ThumbTest, RawPhotoGivesItsPreviewAsPng) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::MakeJpeg(dir / "preview.jpg", 64, 48));
  ASSERT_TRUE(testutil::MakeDng(dir / "shot.dng", dir / "preview.jpg"));
  ThumbObject t = RealTools();

  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kRaw, dir / "shot.dng", 512, 384, 0, dir / "r/shot.png"));
  ExpectPng(dir / "r/shot.png", 512, 384);
  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kRaw, dir / "shot.dng", 384, 512, 8, dir / "r/turned.png"));
  ExpectPng(dir / "r/turned.png", 384, 512);

  // Not a raw photo: no error, and a thumbnail already there stays as it was.
  testutil::WriteFile(dir / "fake.dng", "no raw data here");
  testutil::WriteFile(dir / "r/old.png", "older thumbnail");
  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kRaw, dir / "fake.dng", 512, 384, 0, dir / "r/old.png"));
  EXPECT_EQ(testutil::ReadFile(dir / "r/old.png"), "older thumbnail");
  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kRaw, dir / "missing.dng", 512, 384, 0, dir / "r/none.png"));
  EXPECT_FALSE(testutil::Exists(dir / "r/none.png"));
}

TEST(ThumbTest, MissingRawLibraryIsAFaultUntilItIsBack) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::MakeJpeg(dir / "preview.jpg", 64, 48));
  ASSERT_TRUE(testutil::MakeDng(dir / "shot.dng", dir / "preview.jpg"));
  ThumbObject t = RealTools();
  t.libraw.Init("libraw-for-test.so", dir.path());
  ThumbObject copy = t;  // shares the binding

  // Faults before it returns.
  EXPECT_THROW((void)t.ThumbnailEx(ThumbKind::kRaw, dir / "shot.dng", 512, 384, 0, dir / "r/shot.png"),
               localfile::LibraryFault);
  EXPECT_EQ(t.ProcessState.load(), ThumbObject::kDone);
  // Pictures and videos never need the raw-photo library.
  EXPECT_FALSE(t.Thumbnail(ThumbKind::kImage, dir / "preview.jpg", 32, 24, dir / "r/pic.png"));
  ExpectPng(dir / "r/pic.png", 32, 24);

  ASSERT_EQ(symlink("/usr/lib/x86_64-linux-gnu/libraw.so.20", (dir / "libraw-for-test.so").c_str()), 0);
  EXPECT_FALSE(copy.ThumbnailEx(ThumbKind::kRaw, dir / "shot.dng", 512, 384, 0, dir / "r/shot.png"));
  ExpectPng(dir / "r/shot.png", 512, 384);
  EXPECT_TRUE(t.libraw.IsLoaded());
}

}  // namespace

namespace {

// The stand-in library's counters, reached through the same loaded copy.
struct FakeRaw {
  int (*live)() = nullptr;
  void (*init_gives_null)(int) = nullptr;
};

TEST(ThumbTest, EveryRawHandleIsClosed) {
  const std::string folder = testutil::BinaryDir() + "/tests/fakeraw";
  void* lib = dlopen((folder + "/libfakeraw.so").c_str(), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  FakeRaw fake;
  fake.live = reinterpret_cast<int (*)()>(dlsym(lib, "fake_libraw_live_handles"));
  fake.init_gives_null = reinterpret_cast<void (*)(int)>(dlsym(lib, "fake_libraw_init_gives_null"));
  ASSERT_TRUE(fake.live && fake.init_gives_null);

  testutil::TempDir dir;
  ASSERT_TRUE(testutil::MakeJpeg(dir / "preview.jpg", 64, 48));
  ThumbObject t = RealTools();
  t.libraw.Init("libfakeraw.so", folder);

  // Each way a raw photo gives no thumbnail names why, for the run's
  // "thumbnails not made".
  struct Case {
    const char* source;
    bool makes_png;
    const char* why;
  };
  const Case cases[] = {{"ok.raw", true, ""},
                        {"open-fails.raw", false, "libraw_open_file"},
                        {"unpack-fails.raw", false, "the raw photo holds no preview it can give"},
                        {"write-fails.raw", false, "its preview could not be written out"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::string src = dir / c.source, dst = dir / (std::string("t/") + c.source + ".png");
    testutil::WriteFile(src, testutil::ReadFile(dir / "preview.jpg"));
    EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kRaw, src, 512, 384, 0, dst));
    EXPECT_EQ(fake.live(), 0);
    if (c.makes_png) {
      ExpectPng(dst, 512, 384);
      EXPECT_EQ(ThumbObject::LastFailure(), "");
    } else {
      EXPECT_FALSE(testutil::Exists(dst));  // neither empty nor part-written
      EXPECT_NE(ThumbObject::LastFailure().find(c.why), std::string::npos) << ThumbObject::LastFailure();
    }
  }
  fake.init_gives_null(1);
  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kRaw, dir / "ok.raw", 512, 384, 0, dir / "t/null.png"));
  EXPECT_FALSE(testutil::Exists(dir / "t/null.png"));
  EXPECT_EQ(ThumbObject::LastFailure(), "the raw-photo library could not start (libraw_init gave no handle)");
  fake.init_gives_null(0);
}

}  // namespace

namespace {

TEST(ThumbTest, OverlappingCallsOnOneCopyEachGetTheirOwnThumbnail) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::MakeJpeg(dir / "a.jpg", 400, 300));
  ThumbObject t = RealTools();
  const uint32_t boxes[][2] = {{320, 240}, {160, 120}, {80, 60}, {40, 30}};
  std::vector<std::thread> threads;
  std::vector<Error> results(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&, i] {
      results[i] = t.Thumbnail(ThumbKind::kImage, dir / "a.jpg", boxes[i][0], boxes[i][1],
                               dir / ("out/" + std::to_string(i) + ".png"));
    });
  }
  for (auto& th : threads) th.join();
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(results[i]);
    ExpectPng(dir / ("out/" + std::to_string(i) + ".png"), boxes[i][0], boxes[i][1]);
  }
  EXPECT_EQ(t.ProcessState.load(), ThumbObject::kDone);
}

}  // namespace

namespace {

// Both tools read "%d" in an output path as a frame number; a thumbnail below a
// folder so named still lands at its own path, and nothing appears elsewhere.
TEST(ThumbTest, PercentInFolderAndFileNamesKeepsTheThumbnailInPlace) {
  testutil::TempDir dir;
  // The makers run the same tools, so the files are made under plain names first.
  ASSERT_TRUE(testutil::MakeJpeg(dir / "photo.jpg", 400, 300));
  ASSERT_TRUE(testutil::MakeVideo(dir / "clip.mp4", 2, 320, 180));
  std::filesystem::create_directories(dir / "in%d");
  std::filesystem::create_directories(dir / "t%d");
  std::filesystem::rename(dir / "photo.jpg", dir / "in%d/photo.jpg");
  std::filesystem::rename(dir / "clip.mp4", dir / "in%d/clip.mp4");
  ThumbObject t = RealTools();

  EXPECT_FALSE(t.ThumbnailEx(ThumbKind::kImage, dir / "in%d/photo.jpg", 160, 120, 6, dir / "t%d/p.png"));
  ExpectPng(dir / "t%d/p.png", 90, 120);
  EXPECT_FALSE(t.ThumbnailEx(datalayer::FromInt<ThumbKind>(3), dir / "in%d/clip.mp4", 512, 384, 0, dir / "t%d/v.png"));
  ExpectPng(dir / "t%d/v.png", 512, 288);
  // A name that itself holds "%" goes through a plain-named file that is moved into place.
  EXPECT_FALSE(t.Thumbnail(ThumbKind::kImage, dir / "in%d/photo.jpg", 32, 24, dir / "t%d/n%03d.png"));
  ExpectPng(dir / "t%d/n%03d.png", 32, 24);

  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path())) {
    names.push_back(std::filesystem::relative(e.path(), dir.path()).string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"in%d", "in%d/clip.mp4", "in%d/photo.jpg", "t%d",
                                             "t%d/n%03d.png", "t%d/p.png", "t%d/v.png"}));
}

}  // namespace

namespace {

// A tool that writes part of its output (the last argument) and fails, as a
// converter does when the disk fills up.
void WriteCutShortTool(const std::string& path) {
  testutil::WriteFile(path, "#!/bin/sh\nfor a; do last=$a; done\nprintf partial > \"$last\"\nexit 1\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A tool that fails part-way never leaves its part-written output at the
// thumbnail's path nor beside it: an older thumbnail stays as it was, and a
// missing one stays missing (so the next run makes it again).
TEST(ThumbTest, OutputCutShortNeverBecomesTheThumbnail) {
  testutil::TempDir dir;
  ASSERT_TRUE(testutil::MakeJpeg(dir / "a.jpg", 64, 48));
  ASSERT_TRUE(testutil::MakeVideo(dir / "clip.mp4", 2, 64, 48));
  WriteCutShortTool(dir / "bad-convert");
  WriteCutShortTool(dir / "bad-ffmpeg");
  const std::string fakeraw = testutil::BinaryDir() + "/tests/fakeraw";
  testutil::WriteFile(dir / "write-fails.raw", testutil::ReadFile(dir / "a.jpg"));

  struct Case {
    const char* what;
    const char* convert;
    const char* ffmpeg;
    ThumbKind kind;
    uint32_t orientation;
    const char* source;
    std::string ext = ".png";
  };
  // A PNG's frame is the thumbnail as the video tool writes it; the
  // converter reduces a full frame for a destination of another format.
  const Case cases[] = {
      {"picture", "bad-convert", nullptr, ThumbKind::kImage, 0, "a.jpg"},
      {"turned picture", "bad-convert", nullptr, ThumbKind::kImage, 6, "a.jpg"},
      {"video frame", nullptr, "bad-ffmpeg", ThumbKind::kVideo, 0, "clip.mp4"},
      {"video frame reduced", "bad-convert", nullptr, ThumbKind::kVideo, 0, "clip.mp4", ".jpg"},
      {"raw preview", nullptr, nullptr, ThumbKind::kRaw, 0, "write-fails.raw"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ThumbObject t;
    t.Init(c.convert ? dir / c.convert : testutil::kConvert, c.ffmpeg ? dir / c.ffmpeg : testutil::kFfmpeg);
    t.libraw.Init("libfakeraw.so", fakeraw);
    const std::string folder = dir / ("t" + std::to_string(n++));
    testutil::WriteFile(folder + "/old" + c.ext, "older thumbnail");
    EXPECT_FALSE(t.ThumbnailEx(c.kind, dir / c.source, 512, 384, c.orientation, folder + "/old" + c.ext));
    EXPECT_FALSE(t.ThumbnailEx(c.kind, dir / c.source, 512, 384, c.orientation, folder + "/new" + c.ext));
    EXPECT_EQ(testutil::ReadFile(folder + "/old" + c.ext), "older thumbnail");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"old" + c.ext}));
  }

  // With tools that succeed the older thumbnail is replaced; a thumbnail that
  // cannot be moved into place (a folder holds its name) is an error.
  ThumbObject t = RealTools();
  EXPECT_FALSE(t.Thumbnail(ThumbKind::kImage, dir / "a.jpg", 32, 24, dir / "t0/old.png"));
  ExpectPng(dir / "t0/old.png", 32, 24);
  std::filesystem::create_directories(dir / "t0/taken.png/x");
  Error err = t.Thumbnail(ThumbKind::kImage, dir / "a.jpg", 32, 24, dir / "t0/taken.png");
  EXPECT_TRUE(err);
  EXPECT_NE(err.message().find("taken.png"), std::string::npos) << err.message();
  EXPECT_EQ(Names(dir / "t0"), (std::vector<std::string>{"old.png", "taken.png"}));
}

}  // namespace
