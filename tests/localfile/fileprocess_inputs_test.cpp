// Imports given odd roots, hostile paths, a busy catalogue and photos
// without a capture time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "localfile/fileprocess_env.h"
#include "localfile/fileprocess_peer.h"
#include "platform/sql/Conn.h"
#include "support/LogCapture.h"

using importtest::ImportEnv;
using importtest::SetMtime;
using Peer = localfile::ThumbProcessTestPeer;
using Pass = Peer::Pass;

namespace {

const char* kOld = "2015-06-07 08:09:10";

std::vector<std::string> Lines(const std::string& path) {
  std::istringstream in(testutil::ReadFile(path));
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

// A root that is a link to a folder is imported as that folder, under the
// link's path; a link to a folder below the root is not followed.
TEST(ImportInputsTest, RootLinkIsFollowedLinksBelowItAreNot) {
  ImportEnv env;
  const std::string real = env.work / "real", other = env.work / "other";
  testutil::WriteFile(real + "/a/song.mp3", "song");
  testutil::WriteFile(other + "/elsewhere.mp3", "elsewhere");
  ASSERT_EQ(symlink(other.c_str(), (real + "/linked").c_str()), 0);
  std::filesystem::remove(env.media);
  ASSERT_EQ(symlink(real.c_str(), env.media.c_str()), 0);

  env.Run();

  const localfile::LoadProgress p = env.tp.GetProgress();
  EXPECT_EQ(p.TotalMediaFiles, 1);
  EXPECT_EQ(p.ProcMediaFiles, 1);
  EXPECT_EQ(p.TotalUnknownFiles, 0);  // the link below the root is no file to import
  EXPECT_EQ(p.SkippedEntries, 1);
  EXPECT_EQ(p.SkippedPaths, env.media + "/linked: a symbolic link, not followed\n");
  EXPECT_EQ(env.Rows(), 1);
  EXPECT_EQ(env.Col("FilePath", "song.mp3"), "/a/song.mp3");
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM FileLoadPath WHERE RFilePath=?", {env.media}), 1);
}

// A request whose sub-path leads out of the root, or whose paths hold a NUL,
// is refused before anything starts: no walk, no catalogue change, and the
// engine keeps the state of its last run.
TEST(ImportInputsTest, PathsLeavingTheRootOrHoldingNulStartNothing) {
  ImportEnv env;
  const std::string m = env.media;
  testutil::WriteFile(m + "/s/in.mp3", "in");
  testutil::WriteFile(m + "/..s/dots.mp3", "dots");
  testutil::WriteFile(env.work / "outside/out.mp3", "out");
  testutil::WriteFile(m + "x/sibling.mp3", "sibling");
  const std::string dump = env.cat.Dump();

  struct Case {
    std::string root, sub;
  };
  const Case refused[] = {
      {m, "/../outside"},
      {m, "/s/../../outside"},
      {m, "/.."},
      {m, "x"},  // plain joining would name the folder beside the root
      {m, std::string("/s\0/x", 5)},
      {m + std::string("\0/b", 3), ""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE("sub-path " + c.sub);
    Error err = env.tp.StartLoadFiles(1, c.root, c.sub);
    ASSERT_TRUE(err);
    EXPECT_NE(err.message().find("Fail to StartLoadFiles"), std::string::npos) << err.message();
    EXPECT_FALSE(env.tp.IsStartLoadFiles());
    const localfile::LoadProgress p = env.tp.GetProgress();
    EXPECT_EQ(p.TPState, localfile::kLoadIdle);
    EXPECT_EQ(p.StartReason, 0);
    EXPECT_EQ(p.SrcRootPath, "");
  }
  EXPECT_EQ(env.cat.Dump(), dump);
  EXPECT_EQ(env.tp.TaskResultFile(), "");

  // Sub-paths that stay below the root are walked.
  for (const char* sub : {"", "/s", "/s/", "/./s", "/..s"}) {
    SCOPED_TRACE(sub);
    EXPECT_FALSE(localfile::CheckLoadPaths(m, sub));
  }
  env.Run("/..s");
  EXPECT_EQ(env.Rows(), 1);
  EXPECT_EQ(env.Col("FilePath", "dots.mp3"), "/..s/dots.mp3");
}

// A digest lookup that fails (here: another connection holds the catalogue
// locked past the busy time-out) never counts as "not found": the file is
// logged and skipped for this run, and its content is not catalogued twice.
// The lock is released while an insert would still be waiting for it. The
// run rereads, so its lookup is one by one, as for any file whose row the
// rows read at the run's start cannot answer.
TEST(ImportInputsTest, FailedDigestLookupSkipsTheFile) {
  ImportEnv env;
  testutil::WriteFile(env.media + "/a.mp3", "audio a");
  env.Run();
  ASSERT_EQ(env.Rows(), 1);

  std::unique_ptr<sql::Conn> holder = env.cat.Connect();
  ASSERT_TRUE(holder);
  std::thread release;
  bool locked = false;
  Peer::SetPathHook(env.tp, [&](Pass pass, const std::string&) {
    if (pass != Pass::kImport || locked) return;
    locked = !holder->ExecText("BEGIN EXCLUSIVE");
    // The lookup gives up after 5 s; an insert after it would wait 5 s more.
    release = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(7500));
      EXPECT_FALSE(holder->ExecText("ROLLBACK"));
    });
  });
  testutil::LogCapture log;
  localfile::LoadOptions reread;
  reread.Reread = true;
  ASSERT_FALSE(env.tp.StartLoadFiles(1, env.media, "", reread));
  env.WaitIdle();
  if (release.joinable()) release.join();
  ASSERT_TRUE(locked);

  EXPECT_EQ(env.Rows(), 1);
  const localfile::LoadProgress p = env.tp.GetProgress();
  EXPECT_EQ(p.ProcMediaFiles, 1);
  EXPECT_EQ(p.FailedFiles, 1);
  EXPECT_EQ(p.TotalAudioFiles, 0);
  EXPECT_TRUE(log.Has(vlog::Level::ERROR,
                      "cannot look up the digest, skipped:" + env.media + "/a.mp3:database is locked"));
  EXPECT_TRUE(log.Has(vlog::Level::WARNING, "files not catalogued because of errors:1"));

  // Once the catalogue answers again the file is found as before.
  Peer::SetPathHook(env.tp, {});
  env.Run();
  EXPECT_EQ(env.Rows(), 1);
  EXPECT_EQ(env.tp.GetProgress().FailedFiles, 0);
  EXPECT_EQ(env.tp.GetProgress().TotalAudioFiles, 1);
}

// A photo without a capture time keeps its position, size and orientation:
// the create time comes from the file, the rest from the metadata.
TEST(ImportInputsTest, PhotoWithoutCaptureTimeKeepsItsOtherMetadata) {
  ImportEnv env;
  const std::string photo = env.media + "/land.jpg";
  ASSERT_TRUE(importtest::Jpeg(photo, 64, 48));
  ASSERT_TRUE(testutil::SetExif(photo, {"set Exif.Image.Orientation 6",
                                        "set Exif.GPSInfo.GPSLatitude 12/1 30/1 3650/100",
                                        "set Exif.GPSInfo.GPSLatitudeRef S",
                                        "set Exif.GPSInfo.GPSLongitude 98/1 15/1 0/1",
                                        "set Exif.GPSInfo.GPSLongitudeRef E"}));
  SetMtime(photo, kOld);
  env.Run();

  EXPECT_EQ(env.Col("CreateTime", "land.jpg"), kOld);
  EXPECT_EQ(env.Col("Isinvalid||','||Lat||','||Long", "land.jpg"), "1,-12510138,98250000");
  // Landscape box, turned upright by the orientation.
  uint32_t w = 0, h = 0;
  ASSERT_TRUE(testutil::PngSize(env.thumbs + "/" + env.Col("ThumbnailPath", "land.jpg"), &w, &h));
  EXPECT_EQ(w, 288u);
  EXPECT_EQ(h, 384u);
}

// A new video's thumbnail is made by its type's kind; a catalogued video
// whose thumbnail is missing gets the video kind. A type that names the
// picture kind for a video shows the difference: the converter alone, then
// the video tool first.
TEST(ImportInputsTest, NewVideoThumbnailTakesItsTypesKind) {
  ImportEnv env([](testutil::CatalogueFixture& cat) {
    ASSERT_FALSE(cat.Exec("UPDATE FileType SET FileType=1 WHERE FileExName='mp4'"));
  });
  const std::string log = env.work / "tools.log";
  testutil::WriteRecordingTool(env.work / "convert.exe", "convert", log);
  testutil::WriteRecordingTool(env.work / "ffmpeg.exe", "ffmpeg", log);
  env.tp.ImageConvert = env.work / "convert.exe";
  env.tp.VideoConvert = env.work / "ffmpeg.exe";
  ASSERT_TRUE(importtest::Video(env.media + "/clip.mp4", 2, 64, 48));

  env.Run();  // new: kind 1, the converter on the video itself
  std::vector<std::string> calls = Lines(log);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "convert");
  // The video itself, handed over open (after the thread limit when the pool
  // runs several tools at once).
  EXPECT_NE(std::find(calls.begin(), calls.end(), "/dev/fd/3"), calls.end());
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "--"), 1);

  std::filesystem::remove(log);
  env.Run();  // the same file, thumbnail still missing: kind 4
  calls = Lines(log);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "ffmpeg");
  EXPECT_EQ(env.Rows(), 1);
}
