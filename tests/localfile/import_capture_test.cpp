// An import dates new videos (and QuickTime sounds) by their container's
// capture time and places them by its ISO 6709 place, through the real
// probe, by the rule photos follow: a capture time counts when it reads as a
// real date-time and is earlier than the file's own times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localfile/capture.h"
#include "localfile/fileprocess_env.h"
#include "platform/fs/File.h"
#include "restapi/ZoneScope.h"
#include "support/LogCapture.h"

using importtest::ImportEnv;
using importtest::SetMtime;

namespace {

// Every file's own time: later than every capture time but one.
const char* kFileTime = "2021-01-01 00:00:00";

TEST(ImportCaptureTest, VideosAreDatedAndPlacedByTheirContainers) {
  // Five and a half hours east of UTC, so that a time left in UTC shows.
  linktest::ZoneScope zone("IST-5:30");
  ImportEnv env;
  const std::string m = env.media + "/clips";
  std::filesystem::create_directories(m);
  struct Clip {
    const char* name;
    std::vector<std::string> metadata;   // ffmpeg's -metadata
    std::vector<std::string> quickTime;  // exiftool's assignments
    const char* createTime;              // nullptr: the file time
    const char* place;                   // Isinvalid,Lat,Long
  };
  const std::vector<Clip> clips = {
      {"utc.mp4", {"creation_time=2005-07-01T10:20:30Z", "location=+48.8584+002.2945/"}, {}, "2005-07-01 15:50:30",
       "1,48858400,2294500"},
      {"phone.mov", {"creation_time=2012-03-04T20:00:00Z"},
       {"-Keys:CreationDate=2012-03-04T13:00:00-07:00", "-Keys:GPSCoordinates=37.3324, -122.0297, 10"},
       "2012-03-04 13:00:00", "1,37332400,-122029700"},
      {"epoch.mov", {"creation_time=2013-01-02T03:04:05Z"}, {"-Keys:CreationDate=1970-01-01T00:00:00Z"},
       "2013-01-02 08:34:05", "0,0,0"},
      {"cam.mkv", {"creation_time=2009-09-09T09:09:09Z"}, {}, "2009-09-09 14:39:09", "0,0,0"},
      {"web.webm", {"creation_time=2018-02-03T04:05:06Z"}, {}, "2018-02-03 09:35:06", "0,0,0"},
      {"later.mp4", {"creation_time=2023-05-05T00:00:00Z"}, {}, nullptr, "0,0,0"},
      {"none.mp4", {}, {}, nullptr, "0,0,0"},
      {"memo.m4a", {"creation_time=2015-03-01T10:20:30Z"}, {}, "2015-03-01 15:50:30", "0,0,0"},
      // A song's date is no capture time: only QuickTime sounds are read.
      {"song.mp3", {"creation_time=2001-03-01T10:20:30Z"}, {}, nullptr, "0,0,0"},
      // The probe reads no time from these.
      {"old.wmv", {"creation_time=2004-04-04T04:04:04Z"}, {}, nullptr, "0,0,0"},
      {"00001.m2ts", {"creation_time=2006-06-06T06:06:06Z"}, {}, nullptr, "0,0,0"},
  };
  for (const Clip& c : clips) {
    const std::string path = m + "/" + c.name;
    const std::string n = c.name;
    const bool sound = n.size() > 4 && (n.substr(n.size() - 4) == ".m4a" || n.substr(n.size() - 4) == ".mp3");
    ASSERT_TRUE(sound ? testutil::MakeTaggedSound(path, c.metadata) : testutil::MakeTaggedVideo(path, c.metadata))
        << c.name;
    if (!c.quickTime.empty()) {
      ASSERT_TRUE(testutil::SetQuickTimeTags(path, c.quickTime)) << c.name;
    }
  }
  ASSERT_TRUE(testutil::MakeAviWithDate(m + "/camera.avi", "Fri Jul 01 12:00:00 2005"));
  for (const auto& e : std::filesystem::directory_iterator(m)) SetMtime(e.path(), kFileTime);

  env.Run();

  EXPECT_EQ(env.Rows(), static_cast<int64_t>(clips.size()) + 1);
  for (const Clip& c : clips) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(env.Col("CreateTime", c.name), c.createTime ? c.createTime : kFileTime);
    EXPECT_EQ(env.Col("Isinvalid||','||Lat||','||Long", c.name), c.place);
  }
  // AVI's time has no zone: it is local already.
  EXPECT_EQ(env.Col("CreateTime", "camera.avi"), "2005-07-01 12:00:00");
  EXPECT_EQ(env.Col("FileTypeId", "web.webm"), "108");
  EXPECT_EQ(env.Col("FileTypeId", "00001.m2ts"), "109");
}

TEST(ImportCaptureTest, CatalogedVideosAreNotProbedAgainAndAMissingProbeIsSaidOnce) {
  ImportEnv env;
  ASSERT_TRUE(testutil::MakeTaggedVideo(env.media + "/a.mp4", {"creation_time=2005-07-01T10:20:30Z"}));
  ASSERT_TRUE(testutil::MakeTaggedVideo(env.media + "/b.mov", {"creation_time=2006-07-01T10:20:30Z"}));
  SetMtime(env.media + "/a.mp4", kFileTime);
  SetMtime(env.media + "/b.mov", kFileTime);
  // A probe that records its runs: none for content already catalogued.
  const std::string runs = env.work / "probe-runs";
  testutil::WriteFile(env.work / "probe", "#!/bin/sh\necho run >> '" + runs + "'\nexec " +
                                              std::string(testutil::kFfprobe) + " \"$@\"\n");
  ASSERT_EQ(chmod((env.work / "probe").c_str(), 0755), 0);
  env.tp.VideoProbe = env.work / "probe";
  env.Run();
  EXPECT_EQ(testutil::ReadFile(runs), "run\nrun\n");
  EXPECT_NE(env.Col("CreateTime", "a.mp4"), kFileTime);
  env.Run();
  EXPECT_EQ(testutil::ReadFile(runs), "run\nrun\n");

  // Without its probe, an import dates new videos by their file times and
  // says so once.
  ASSERT_TRUE(testutil::MakeTaggedVideo(env.media + "/c.mp4", {"creation_time=2007-07-01T10:20:30Z"}));
  ASSERT_TRUE(testutil::MakeTaggedVideo(env.media + "/d.mp4", {"creation_time=2008-07-01T10:20:30Z"}));
  SetMtime(env.media + "/c.mp4", kFileTime);
  SetMtime(env.media + "/d.mp4", kFileTime);
  env.tp.VideoProbe = env.work / "no-such-probe";
  testutil::LogCapture log;
  env.Run();
  EXPECT_EQ(env.Col("CreateTime", "c.mp4"), kFileTime);
  EXPECT_EQ(env.Col("CreateTime", "d.mp4"), kFileTime);
  int said = 0;
  for (const std::string& w : log.Messages(vlog::Level::WARNING)) said += w.find("no-such-probe") != std::string::npos;
  EXPECT_EQ(said, 1);
}

// The one reader for every path that dates a file by its content: given the
// open file and its kind, the capture time and place the rule takes.
TEST(ImportCaptureTest, ReadFileCaptureGivesWhatTheImportTakes) {
  linktest::ZoneScope zone("UTC0");
  ImportEnv env;
  ASSERT_TRUE(testutil::MakeTaggedVideo(env.media + "/a.mov", {"creation_time=2005-07-01T10:20:30Z"}));
  ASSERT_TRUE(testutil::SetQuickTimeTags(env.media + "/a.mov", {"-Keys:GPSCoordinates=-33.8688, 151.2093, 5"}));
  ASSERT_TRUE(testutil::MakeTaggedSound(env.media + "/b.mp3", {"creation_time=2001-03-01T10:20:30Z"}));
  ASSERT_TRUE(importtest::Jpeg(env.media + "/c.jpg", 64, 48));
  ASSERT_TRUE(testutil::SetExif(env.media + "/c.jpg", {"set Exif.Photo.DateTimeOriginal 2010:01:02 03:04:05"}));
  localfile::CaptureReaders readers;
  readers.exiv = env.tp.ExivDll;
  readers.probe = testutil::kFfprobe;
  readers.probeLimitMs = testutil::kProbeLimitMs;
  struct Case {
    const char* name;
    localfile::CaptureSource source;
    const char* time;
    int32_t isValid, lat, lng;
  } cases[] = {
      {"a.mov", localfile::CaptureSource::kContainer, "2005-07-01 10:20:30", 1, -33868800, 151209300},
      {"b.mp3", localfile::CaptureSource::kNone, "", 0, 0, 0},
      {"c.jpg", localfile::CaptureSource::kPhoto, "2010-01-02 03:04:05", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = env.media + "/" + c.name;
    datalayer::FileTypeMatch type;
    ASSERT_FALSE(env.db.GetFileType(path, &type));
    platform::fs::File file;
    ASSERT_FALSE(platform::fs::File::OpenForReading(path, &file));
    localfile::Capture capture;
    ASSERT_FALSE(localfile::ReadFileCapture(readers, file.fd(), path, type, &capture));
    EXPECT_EQ(capture.source, c.source);
    EXPECT_EQ(capture.time, c.time);
    EXPECT_EQ(capture.isValid, c.isValid);
    EXPECT_EQ(capture.lat, c.lat);
    EXPECT_EQ(capture.lng, c.lng);
    EXPECT_EQ(localfile::ChooseCreateTime(kFileTime, capture), *c.time ? c.time : kFileTime);
  }
}

}  // namespace
