// What the camera recorded, read from catalogued files: photos through the
// built metadata library, videos through the real probe or stand-ins.
#include "filemeta/FileMeta.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "datalayer/database.h"
#include "support/CatalogueFixture.h"
#include "support/LogCapture.h"
#include "support/MediaFixtures.h"
#include "support/TestUtil.h"
#include "util/timeutil.h"

namespace {

namespace fs = std::filesystem;
using filemeta::FileFacts;
using filemeta::FileMeta;
using filemeta::FileMetaSetUp;
using filemeta::MetaAnswer;

// File type ids for the catalogue records. The tests expect the kind "photo" for kJpg, "video" for
// kMp4 and "audio" for kWav. The id is stored as given, so a text file can be catalogued as a
// JPEG.
constexpr int64_t kJpg = 2, kDng = 20, kMp4 = 113, kWav = 203;

// A catalogue with one root path below a temporary folder.
struct MetaEnv {
  // Members are destroyed in reverse order, so db goes before dir and before cat, whose path it
  // was opened on. Keep db below both.
  testutil::CatalogueFixture cat;
  testutil::TempDir dir;
  datalayer::VelmoraDB db;
  std::string root;
  int64_t rootId = 0;

  // The steps build on each other: the key base is set before Init opens the catalogue, and the
  // root folder exists before its path is saved, which fills rootId for Add. An Error tests true
  // when something failed. EXPECT is used because the ASSERT macros return from the function,
  // which a constructor does not allow.
  MetaEnv() {
    db.SetKeyBase(cat.dir().path());
    Error err = db.Init(cat.path());
    EXPECT_FALSE(err) << err.message();
    root = dir / "media";
    fs::create_directories(root);
    err = db.SaveFileRootPath(root, dir / "thumbs", &rootId);
    EXPECT_FALSE(err) << err.message();
  }

  // Catalogues the file at root + "/" + name.
  int64_t Add(const std::string& name, int64_t typeId) {
    // Shared by every MetaEnv in the process, so the digests made below differ between calls, also
    // across tests.
    static int serial = 0;
    datalayer::MediaFileRecord r;
    r.FileTypeId = typeId;
    r.RootPathId = rootId;
    r.FilePath = "/" + name;
    // For "sub/in.jpg" this gives "in.jpg". For a name without a slash rfind returns npos, and
    // npos + 1 wraps to 0, so the whole name is kept.
    r.FileName = name.substr(name.rfind('/') + 1);
    r.CreateTime = r.ModifyTime = "2024-05-01 10:00:00";
    const std::string n = std::to_string(++serial);
    // A made-up digest, not the hash of the content, padded to 32 characters: serial 7 gives
    // "MD57" and 28 times B. The file is never opened here, so a test can catalogue one that does
    // not exist.
    r.FileMD5 = "MD5" + n + std::string(29 - n.size(), 'B');
    int64_t id = 0;
    Error err = db.InsertFileInfo(r, &id);
    EXPECT_FALSE(err) << err.message();
    return id;
  }

  // Returned by value, so a test can change its own copy, such as the probe limit, before moving
  // it into a FileMeta.
  FileMetaSetUp SetUp(const std::string& probe = "/usr/bin/ffprobe") {
    FileMetaSetUp s;
    s.exiv.Init(testutil::BinaryDir() + "/libexiv");
    s.probe = probe;
    // Minutes for a probe that works: it runs at nice 10, and beside busy
    // cores a real one takes longer than the service's 10 s. The limit itself
    // is tested with a hung probe.
    s.probeLimitMs = 120000;
    return s;
  }

  // Expects no Error even for a file that cannot be read: that outcome is told by f.answer and
  // f.why, which the caller has to check.
  FileFacts Read(FileMeta& meta, int64_t id) {
    FileFacts f;
    Error err = meta.Read(id, &f);
    EXPECT_FALSE(err) << err.message();
    return f;
  }
};

// A photo of each kind the camera may write, and what is shown of it.
TEST(FileMetaTest, PhotosAsTheCameraRecordedThem) {
  struct Case {
    const char* name;
    std::vector<std::string> tags;
    FileFacts want;
  };
  // Builds the expected facts from pairs of a pointer to a text member and its value. Members that
  // are not listed stay empty and are compared too, so each case also checks that nothing else is
  // shown.
  auto facts = [](std::initializer_list<std::pair<std::string FileFacts::*, const char*>> texts) {
    FileFacts f;
    f.kind = "photo";
    for (const auto& [field, value] : texts) f.*field = value;
    return f;
  };
  // Places are degrees, minutes and seconds as rationals: 43/1 46/1 1056/100 is 43 + 46/60 +
  // 10.56/3600 = 43.7696, shown as 43.77. One bad part drops the whole place, as with latitude
  // 10/0 beside a good longitude. 65535 is the most the 16-bit ISO tag can hold, so there the
  // recommended exposure index is shown instead. Blanks around a text are trimmed, and a text of
  // blanks alone counts as not recorded.
  std::vector<Case> cases = {
      {"no EXIF", {}, facts({})},
      {"a whole camera",
       {"set Exif.Image.Make Canon", "set Exif.Image.Model Canon EOS 5D", "set Exif.Photo.LensModel EF 35mm f/2",
        "set Exif.Photo.ExposureTime 1/250", "set Exif.Photo.FNumber 28/10", "set Exif.Photo.ISOSpeedRatings 400",
        "set Exif.Photo.FocalLength 35/1", "set Exif.Image.Orientation 1",
        "set Exif.GPSInfo.GPSLatitude 43/1 46/1 1056/100", "set Exif.GPSInfo.GPSLatitudeRef N",
        "set Exif.GPSInfo.GPSLongitude 11/1 15/1 144/10", "set Exif.GPSInfo.GPSLongitudeRef E"},
       facts({{&FileFacts::make, "Canon"},
              {&FileFacts::model, "Canon EOS 5D"},
              {&FileFacts::lens, "EF 35mm f/2"},
              {&FileFacts::exposure, "1/250 s"},
              {&FileFacts::aperture, "f/2.8"},
              {&FileFacts::iso, "400"},
              {&FileFacts::focalLength, "35 mm"},
              {&FileFacts::orientationText, "normal"},
              {&FileFacts::place, "43.77\u00B0 N, 11.25\u00B0 E"}})},
      {"south and west, turned",
       {"set Exif.Image.Orientation 6", "set Exif.GPSInfo.GPSLatitude 33/1 51/1 24/1",
        "set Exif.GPSInfo.GPSLatitudeRef S", "set Exif.GPSInfo.GPSLongitude 70/1 39/1 0/1",
        "set Exif.GPSInfo.GPSLongitudeRef W"},
       facts({{&FileFacts::orientationText, "rotated 90\u00B0 clockwise"},
              {&FileFacts::place, "33.86\u00B0 S, 70.65\u00B0 W"}})},
      {"north and west, mirrored",
       {"set Exif.Image.Orientation 2", "set Exif.GPSInfo.GPSLatitude 40/1 41/1 0/1",
        "set Exif.GPSInfo.GPSLatitudeRef N", "set Exif.GPSInfo.GPSLongitude 74/1 2/1 40/1",
        "set Exif.GPSInfo.GPSLongitudeRef W"},
       facts({{&FileFacts::orientationText, "mirrored left to right"},
              {&FileFacts::place, "40.68\u00B0 N, 74.04\u00B0 W"}})},
      {"south and east, upside down",
       {"set Exif.Image.Orientation 3", "set Exif.GPSInfo.GPSLatitude 33/1 52/1 0/1",
        "set Exif.GPSInfo.GPSLatitudeRef S", "set Exif.GPSInfo.GPSLongitude 151/1 12/1 0/1",
        "set Exif.GPSInfo.GPSLongitudeRef E"},
       facts({{&FileFacts::orientationText, "rotated 180\u00B0"},
              {&FileFacts::place, "33.87\u00B0 S, 151.20\u00B0 E"}})},
      {"odd rationals",
       {"set Exif.Photo.ExposureTime 10/2500", "set Exif.Photo.FNumber 71/10", "set Exif.Photo.FocalLength 43/10",
        "set Exif.Image.Orientation 8"},
       facts({{&FileFacts::exposure, "1/250 s"},
              {&FileFacts::aperture, "f/7.1"},
              {&FileFacts::focalLength, "4.3 mm"},
              {&FileFacts::orientationText, "rotated 90\u00B0 anticlockwise"}})},
      {"a long exposure", {"set Exif.Photo.ExposureTime 3/10"}, facts({{&FileFacts::exposure, "0.3 s"}})},
      {"zero denominators and zero values",
       {"set Exif.Photo.ExposureTime 1/0", "set Exif.Photo.FNumber 0/0", "set Exif.Photo.FocalLength 0/1",
        "set Exif.Photo.ISOSpeedRatings 0", "set Exif.GPSInfo.GPSLatitude 10/0 0/1 0/1",
        "set Exif.GPSInfo.GPSLatitudeRef N", "set Exif.GPSInfo.GPSLongitude 1/1 0/1 0/1",
        "set Exif.GPSInfo.GPSLongitudeRef E"},
       facts({})},
      {"an orientation no camera writes", {"set Exif.Image.Orientation 9"},
       facts({{&FileFacts::orientationText, "unknown (9)"}})},
      {"ISO above what the old tag holds",
       {"set Exif.Photo.ISOSpeedRatings 65535", "set Exif.Photo.RecommendedExposureIndex 102400"},
       facts({{&FileFacts::iso, "102400"}})},
      {"blank texts", {"set Exif.Image.Make Ascii \"   \"", "set Exif.Image.Model Ascii \"  X  \""},
       facts({{&FileFacts::model, "X"}})},
  };
  // One catalogue and one FileMeta serve all cases. Each case gets its own file, p0.jpg, p1.jpg
  // and so on, so that no case reads the tags of another.
  MetaEnv env;
  FileMeta meta(env.db, env.SetUp());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "p" + std::to_string(n++) + ".jpg";
    ASSERT_TRUE(testutil::MakeJpeg(env.root + "/" + name, 60, 40));
    if (!c.tags.empty()) { ASSERT_TRUE(testutil::SetExif(env.root + "/" + name, c.tags)); }
    const FileFacts f = env.Read(meta, env.Add(name, kJpg));
    EXPECT_EQ(f.answer, MetaAnswer::kRead) << f.why;
    EXPECT_EQ(f.kind, "photo");
    EXPECT_EQ(f.make, c.want.make);
    EXPECT_EQ(f.model, c.want.model);
    EXPECT_EQ(f.lens, c.want.lens);
    EXPECT_EQ(f.exposure, c.want.exposure);
    EXPECT_EQ(f.aperture, c.want.aperture);
    EXPECT_EQ(f.iso, c.want.iso);
    EXPECT_EQ(f.focalLength, c.want.focalLength);
    EXPECT_EQ(f.orientationText, c.want.orientationText);
    EXPECT_EQ(f.place, c.want.place);
    // The flag, the text and the link stand or fall together: with no expected place the flag is
    // false and the link is empty.
    EXPECT_EQ(f.hasPlace, !c.want.place.empty());
    EXPECT_EQ(f.placeLink.empty(), c.want.place.empty());
    // The size is that of the stored pixels. It stays 60 by 40 also for orientations 6 and 8,
    // which turn the picture by a quarter.
    EXPECT_EQ(f.pixelSize, "60 \u00D7 40");
    EXPECT_EQ(f.width, 60u);
    EXPECT_EQ(f.length, "");
  }
}

// Markup and control characters in the camera's texts are the file's data:
// read as they are (valid UTF-8, bounded), for each client to show escaped.
TEST(FileMetaTest, HostileTextsAreReadAsDataAndBounded) {
  MetaEnv env;
  const std::string photo = env.root + "/xss.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(photo, 20, 20));
  // The make carries a tag, an escape sequence and a bell, all plain ASCII and so already valid
  // UTF-8. They must come back byte for byte.
  ASSERT_TRUE(testutil::SetExif(photo, {"set Exif.Image.Make Ascii <script>alert(1)</script>\x1b[31mRED\x07",
                                        "set Exif.Image.Model Ascii <img src=x onerror=alert(2)>\tx\xE9",
                                        "set Exif.Photo.LensModel Ascii " + std::string(2000, 'L')}));
  FileMeta meta(env.db, env.SetUp());
  const FileFacts f = env.Read(meta, env.Add("xss.jpg", kJpg));
  ASSERT_EQ(f.answer, MetaAnswer::kRead) << f.why;
  EXPECT_EQ(f.make, "<script>alert(1)</script>\x1b[31mRED\x07");
  // The lone byte E9 is not valid UTF-8, so it becomes the replacement character U+FFFD, the three
  // bytes EF BF BD. The tab before it stays.
  EXPECT_EQ(f.model, "<img src=x onerror=alert(2)>\tx\xEF\xBF\xBD");
  EXPECT_EQ(f.lens, std::string(255, 'L'));
}

// A raw photo's camera, as the library finds it in the raw file.
TEST(FileMetaTest, RawPhotoGivesItsCamera) {
  MetaEnv env;
  const std::string preview = env.dir / "preview.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(preview, 64, 48));
  // The JPEG serves only as the preview inside the raw file. No tags are set in this test, so the
  // make and model expected below come with the DNG that the helper writes.
  ASSERT_TRUE(testutil::MakeDng(env.root + "/raw.dng", preview));
  FileMeta meta(env.db, env.SetUp());
  const FileFacts f = env.Read(meta, env.Add("raw.dng", kDng));
  ASSERT_EQ(f.answer, MetaAnswer::kRead) << f.why;
  EXPECT_EQ(f.make, "VLTest");
  EXPECT_EQ(f.model, "MiniDNG");
  EXPECT_EQ(f.kind, "photo");
}

// What cannot be read is answered in words, never as a failure.
TEST(FileMetaTest, UnreadableFilesAreAnsweredClearly) {
  MetaEnv env;
  FileMeta meta(env.db, env.SetUp());
  // Nothing is catalogued yet, so the id has no record. That is kNoFile, kept apart from kNotRead,
  // which is the answer for a record whose file cannot be read.
  FileFacts f = env.Read(meta, 999);
  EXPECT_EQ(f.answer, MetaAnswer::kNoFile);

  // Gone from the disk.
  f = env.Read(meta, env.Add("gone.jpg", kJpg));
  EXPECT_EQ(f.answer, MetaAnswer::kNotRead);
  // The reason names the full path, joined from the root and the record's path, so a user can see
  // where the file was looked for.
  EXPECT_EQ(f.why, "not found at " + env.root + "/gone.jpg");

  // Not a picture at all, and a damaged one.
  testutil::WriteFile(env.root + "/text.jpg", "just some words, no picture");
  f = env.Read(meta, env.Add("text.jpg", kJpg));
  EXPECT_EQ(f.answer, MetaAnswer::kNotRead);
  EXPECT_NE(f.why.find("cannot be read"), std::string::npos) << f.why;
  // The length 16 is given because the text holds zero bytes, at which a plain C string would end.
  // The literal is split before "Exif" because E is a hex digit and would be taken into the \x00
  // escape. The segment claims 0x1000 = 4096 bytes, but the file ends after 16.
  testutil::WriteFile(env.root + "/cut.jpg", std::string("\xFF\xD8\xFF\xE1\x10\x00" "Exif\0\0II*\0", 16));
  f = env.Read(meta, env.Add("cut.jpg", kJpg));
  // Either kRead or kNotRead will do for a damaged header. What matters is that the read returns
  // without an Error and that the record is found.
  EXPECT_NE(f.answer, MetaAnswer::kNoFile);

  // A link in the file's place, or in a folder's on the way, is not followed.
  const std::string elsewhere = env.dir / "elsewhere.jpg";
  ASSERT_TRUE(testutil::MakeJpeg(elsewhere, 10, 10));
  // The tag makes a followed link visible: if the target were read, its make would turn up in the
  // facts.
  ASSERT_TRUE(testutil::SetExif(elsewhere, {"set Exif.Image.Make Secret"}));
  fs::create_symlink(elsewhere, env.root + "/link.jpg");
  f = env.Read(meta, env.Add("link.jpg", kJpg));
  EXPECT_EQ(f.answer, MetaAnswer::kNotRead);
  EXPECT_EQ(f.make, "");
  fs::create_directories(env.dir / "real");
  ASSERT_TRUE(testutil::MakeJpeg(env.dir / "real/in.jpg", 10, 10));
  // Here the last part of the path is a regular file and only the folder above it is a link. A
  // check of the last part alone would let it through, so every folder below the root has to be
  // checked.
  fs::create_directory_symlink(env.dir / "real", env.root + "/sub");
  f = env.Read(meta, env.Add("sub/in.jpg", kJpg));
  EXPECT_EQ(f.answer, MetaAnswer::kNotRead);

  // Without the library: words, not a fault.
  FileMetaSetUp none = env.SetUp();
  // Points the set-up at a folder that does not exist. The photo read with it is a good one, so
  // the missing library is the only reason left for kNotRead.
  none.exiv.Init(env.dir / "nolibrary");
  FileMeta bare(env.db, std::move(none));
  ASSERT_TRUE(testutil::MakeJpeg(env.root + "/ok.jpg", 10, 10));
  f = env.Read(bare, env.Add("ok.jpg", kJpg));
  EXPECT_EQ(f.answer, MetaAnswer::kNotRead);
}

TEST(FileMetaTest, VideoAndSoundAreProbed) {
  MetaEnv env;
  ASSERT_TRUE(testutil::MakeVideo(env.root + "/clip.mp4", 2.5, 64, 48));
  // Makes three seconds of sound with no video stream, which is why the facts below have a length
  // but no pixel size.
  ASSERT_EQ(testutil::Run({testutil::kFfmpeg, "-y", "-v", "error", "-f", "lavfi", "-i", "sine=duration=3",
                           env.root + "/tone.wav"})
                .exit_code,
            0);
  testutil::WriteFile(env.root + "/broken.mp4", "not a video");
  FileMeta meta(env.db, env.SetUp());
  FileFacts f = env.Read(meta, env.Add("clip.mp4", kMp4));
  ASSERT_EQ(f.answer, MetaAnswer::kRead) << f.why;
  EXPECT_EQ(f.kind, "video");
  EXPECT_EQ(f.length, "2.5 s");
  // The length is held in milliseconds beside its text, so 2.5 s is exactly 2500.
  EXPECT_EQ(f.lengthMs, 2500);
  EXPECT_EQ(f.pixelSize, "64 \u00D7 48");
  EXPECT_EQ(f.make, "");

  f = env.Read(meta, env.Add("tone.wav", kWav));
  ASSERT_EQ(f.answer, MetaAnswer::kRead) << f.why;
  EXPECT_EQ(f.kind, "audio");
  EXPECT_EQ(f.length, "3.0 s");
  EXPECT_EQ(f.pixelSize, "");

  f = env.Read(meta, env.Add("broken.mp4", kMp4));
  EXPECT_EQ(f.answer, MetaAnswer::kNotRead);
  // The tool ran but could make nothing of the file. This is a different reason from a tool that
  // does not start, which is checked below.
  EXPECT_EQ(f.why, "the video tool cannot read this file");

  // The clip is the one the real probe read above, so the failure can only come from the path of
  // the tool.
  FileMeta noTool(env.db, env.SetUp(env.dir / "missing-ffprobe"));
  f = env.Read(noTool, env.Add("clip.mp4", kMp4));
  EXPECT_EQ(f.answer, MetaAnswer::kNotRead);
  EXPECT_EQ(f.why, "the video tool cannot be started");
}

// The probe runs at nice 10, reads the file only as descriptor 3, and one
// that hangs is killed at its limit.
TEST(FileMetaTest, ProbeRunsInTheBackgroundAndAHungOneIsKilledAtItsLimit) {
  MetaEnv env;
  ASSERT_TRUE(testutil::MakeVideo(env.root + "/clip.mp4", 1.5, 32, 24));
  const int64_t id = env.Add("clip.mp4", kMp4);
  // A stand-in that answers with its own nice value as the width and the
  // bytes it reads from descriptor 3 as the height.
  const std::string niceProbe = env.dir / "nice-probe";
  // Field 19 of a process's stat file is its nice value. Splitting at spaces works because the
  // script's name, which is field 2, has none. The answer has the shape of the real probe's JSON,
  // so both numbers come back through the usual parsing as width and height.
  testutil::WriteFile(niceProbe, "#!/bin/sh\nn=$(cut -d' ' -f19 /proc/$$/stat)\nb=$(wc -c < /dev/fd/3)\n"
                                 "echo \"{\\\"streams\\\":[{\\\"codec_type\\\":\\\"video\\\",\\\"width\\\":$n,"
                                 "\\\"height\\\":$b}],\\\"format\\\":{\\\"duration\\\":\\\"1.5\\\"}}\"\n");
  // Without the execute permission the script could not be started, and the test would see the
  // reason for a missing tool instead.
  fs::permissions(niceProbe, fs::perms::owner_all);
  FileMeta nice(env.db, env.SetUp(niceProbe));
  FileFacts f = env.Read(nice, id);
  ASSERT_EQ(f.answer, MetaAnswer::kRead) << f.why;
  EXPECT_EQ(f.width, 10u);
  // A byte count equal to the file's size shows that descriptor 3 is the clip and that it can be
  // read from start to end.
  EXPECT_EQ(f.height, fs::file_size(env.root + "/clip.mp4"));

  const std::string hung = env.dir / "hung-probe";
  // The script writes its process id before it sleeps, so the id is on disk when the kill comes.
  // The operator / binds tighter than +, so each path is joined before it is put into the text.
  testutil::WriteFile(hung, "#!/bin/sh\necho $$ > '" + env.dir / "hung.pid" + "'\nsleep 60\n");
  fs::permissions(hung, fs::perms::owner_all);
  // The limit leaves a loaded machine time to start the stand-in (it runs
  // at nice 10) before it is killed.
  FileMetaSetUp s = env.SetUp(hung);
  // Replaces the two minutes from SetUp. It must stay well below the 60 s sleep, or the script
  // would end by itself.
  s.probeLimitMs = 2000;
  FileMeta limited(env.db, std::move(s));
  // Has to exist before the read, since the warning is logged while the read runs.
  testutil::LogCapture log;
  const auto start = std::chrono::steady_clock::now();
  f = env.Read(limited, id);
  const auto took = std::chrono::steady_clock::now() - start;
  // Killed for its limit, and said so: the stand-in would sleep for 60 s.
  EXPECT_EQ(f.answer, MetaAnswer::kNotRead);
  EXPECT_EQ(f.why, "the video tool took too long and was stopped");
  bool told = false;
  // Both parts must stand in the same message, so two unrelated warnings cannot pass for the one
  // expected.
  for (const std::string& m : log.Messages(vlog::Level::WARNING))
    told |= m.find("ran longer than 2000 ms on") != std::string::npos && m.find("and was killed") != std::string::npos;
  EXPECT_TRUE(told) << "the kill for the limit is not logged";
  // Does not hang: far above the limit, and below the stand-in's own end.
  EXPECT_LT(took, std::chrono::seconds(40));
  const std::string pid = testutil::ReadFile(env.dir / "hung.pid");
  ASSERT_FALSE(pid.empty());
  // The process id ends at the newline that echo wrote. A killed process keeps its entry under
  // /proc until its parent has waited for it, so this checks that the probe was reaped as well as
  // killed.
  EXPECT_FALSE(fs::exists("/proc/" + pid.substr(0, pid.find('\n')) + "/cmdline")) << "the probe still runs";
}

// At most maxProbes probes run at once; a request that finds none free in
// time is answered "busy" at once after its wait.
TEST(FileMetaTest, ProbesAtOnceAreBounded) {
  MetaEnv env;
  ASSERT_TRUE(testutil::MakeVideo(env.root + "/clip.mp4", 1.5, 32, 24));
  const int64_t id = env.Add("clip.mp4", kMp4);
  // Each run notes itself in a folder while it runs, for a while.
  const std::string slow = env.dir / "slow-probe";
  fs::create_directories(env.dir / "running");
  // The script counts the runs already noted, appends that count to "seen", adds its own mark and
  // takes it away after 0.4 s. With two allowed at once, a count is at most 1: the other run.
  testutil::WriteFile(slow, "#!/bin/sh\nn=$(ls '" + env.dir / "running" + "' | wc -l)\necho $n >> '" +
                                env.dir / "seen" + "'\ntouch '" + env.dir / "running" + "/$$'\nsleep 0.4\nrm '" +
                                env.dir / "running" + "/$$'\necho '{\"format\":{\"duration\":\"1.5\"}}'\n");
  fs::permissions(slow, fs::perms::owner_all);
  FileMetaSetUp s = env.SetUp(slow);
  s.maxProbes = 2;
  // Shorter than the 0.4 s a run takes. With six callers and two places, those left over give up
  // before a place is free, which gives the busy answers expected below.
  s.probeWaitMs = 100;
  FileMeta meta(env.db, std::move(s));
  std::atomic<int> read{0}, busy{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 6; ++i) {
    // Captures by reference, which holds because all threads are joined before the captured
    // variables go away. Each call has its own FileFacts; only the two counters are written by
    // several threads, so they are atomic.
    callers.emplace_back([&] {
      FileFacts f;
      // A call that ends in an Error counts as neither, so the sum of 6 below also shows that no
      // call failed.
      if (meta.Read(id, &f)) return;
      if (f.answer == MetaAnswer::kRead) ++read;
      if (f.why == "the video tool is busy; try again in a moment") ++busy;
    });
  }
  for (auto& t : callers) t.join();
  EXPECT_EQ(read + busy, 6);
  EXPECT_GE(read.load(), 2);
  EXPECT_GE(busy.load(), 1);
  const std::string seen = testutil::ReadFile(env.dir / "seen");
  EXPECT_FALSE(seen.empty());
  // Each line holds one count. After the last newline the position equals the size, and the loop
  // ends.
  for (size_t at = 0; at < seen.size(); at = seen.find('\n', at) + 1) {
    EXPECT_LE(std::stoi(seen.substr(at)), 1) << "more than two probes ran at once:\n" << seen;
    // With no newline left, find gives npos and npos + 1 is 0, which would start again at the
    // first line for ever.
    if (seen.find('\n', at) == std::string::npos) break;
  }
}


TEST(FileMetaTest, DateSourceTable) {
  struct Case {
    const char* create;
    const char* capture;
    bool photo;
    const char* want;
  };
  const char* birth = "2024-05-01 10:00:00";
  const char* modify = "2024-05-02 11:00:00";
  // A date equal to the capture time comes from the photo, or from the container when the file is
  // no photo. One equal to the birth or modify time is a file time. Anything else has no known
  // source. The last case has two empty texts: they are equal, but an empty date must not pass for
  // a capture time.
  const Case cases[] = {
      {"2010-01-02 03:04:05", "2010-01-02 03:04:05", true, "photo"},
      {"2010-01-02 03:04:05", "2010-01-02 03:04:05", false, "container"},
      {"2024-05-01 10:00:00", "2010-01-02 03:04:05", true, "file time"},
      {"2024-05-02 11:00:00", "", false, "file time"},
      {"2012-05-05 10:00:00", "2010-01-02 03:04:05", true, ""},  // set by a person or a phone
      {"", "", true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(filemeta::DateSourceOf(c.create, c.capture, birth, modify, c.photo), c.want) << c.create;
  }
}

// Where the catalogue's date of a photo came from, told from the file.
TEST(FileMetaTest, ThePhotosCaptureTimeAndWhereItsDateCameFrom) {
  MetaEnv env;
  ASSERT_TRUE(testutil::MakeJpeg(env.root + "/taken.jpg", 30, 20));
  // EXIF writes dates with colons; the capture time is expected with dashes, in the catalogue's
  // form, so that the two can be compared as text.
  ASSERT_TRUE(testutil::SetExif(env.root + "/taken.jpg", {"set Exif.Photo.DateTimeOriginal Ascii 2010:01:02 03:04:05"}));
  const int64_t id = env.Add("taken.jpg", kJpg);
  // The record is fetched for its digest, the key by which the create time is changed below.
  std::vector<datalayer::FileInfo> rec;
  ASSERT_FALSE(env.db.GetFileRecords({id}, &rec));
  ASSERT_EQ(rec.size(), 1u);
  FileMeta meta(env.db, env.SetUp());
  struct stat st;
  // Taken after the tag is written, because writing the tag changes the file and with it the
  // modify time that the second case relies on.
  ASSERT_EQ(stat((env.root + "/taken.jpg").c_str(), &st), 0);
  const std::pair<std::string, const char*> cases[] = {
      {"2010-01-02 03:04:05", "photo"},
      {util::LocalTimeText(st.st_mtime), "file time"},
      {"2012-05-05 10:00:00", ""},
  };
  for (const auto& [date, want] : cases) {
    // Only the catalogue's date changes, never the file, so the capture time is the same in each
    // round. One FileMeta is used throughout, so it must see the new date at the next read.
    ASSERT_FALSE(env.db.UpdateFileInfoCreateTime(date, rec[0].FileMD5));
    const FileFacts f = env.Read(meta, id);
    EXPECT_EQ(f.answer, MetaAnswer::kRead) << f.why;
    EXPECT_EQ(f.captureTime, "2010-01-02 03:04:05");
    EXPECT_EQ(f.dateSource, want) << date;
  }
}

}  // namespace
