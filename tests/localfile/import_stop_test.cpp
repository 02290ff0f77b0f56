// A stop stops: the walk ends, the run's running tools are killed and its
// queued thumbnail jobs dropped, and the run ends as soon as those tools are
// gone, never waiting for a tool to finish; the next import makes what was
// dropped. Other callers' jobs on the same pool (uploads) are left alone.
// Thumbnails that could not be made are counted and told.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "localfile/fileprocess_env.h"
#include "localfile/toolpool.h"
#include "support/LogCapture.h"
#include "support/MountNamespace.h"

using importtest::ImportEnv;

namespace {

using namespace std::chrono_literals;

// An executable shell script.
std::string Script(const std::string& path, const std::string& body) {
  testutil::WriteFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// A tool that notes its process id in `dir`/pids, then hangs.
std::string HangingTool(const std::string& dir, const std::string& name) {
  return Script(dir + "/" + name, "echo $$ >> '" + dir + "/pids'\nexec sleep 600\n");
}

std::vector<pid_t> Pids(const std::string& dir) {
  std::vector<pid_t> out;
  std::ifstream in(dir + "/pids");
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(static_cast<pid_t>(std::stol(line)));
  return out;
}

int Alive(const std::vector<pid_t>& pids) {
  int n = 0;
  for (pid_t p : pids) n += ::kill(p, 0) == 0 ? 1 : 0;
  return n;
}

// Waits until `cond` holds; false when `bound` passes first.
template <typename F>
bool WaitFor(F cond, std::chrono::seconds bound = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Catalogued photos and videos whose thumbnail file is missing.
std::vector<std::string> WithoutThumbnail(ImportEnv& env) {
  std::vector<std::string> missing;
  const std::string rows = env.cat.QueryText(
      "SELECT group_concat(FileName||'|'||ThumbnailPath, char(10)) FROM MediaFile WHERE ThumbnailPath<>''");
  std::istringstream in(rows);
  std::string line;
  while (std::getline(in, line)) {
    const size_t bar = line.find('|');
    if (!testutil::Exists(env.thumbs + line.substr(bar + 1))) missing.push_back(line.substr(0, bar));
  }
  return missing;
}

int64_t RowsWithoutThumbnailPath(ImportEnv& env) {
  return env.cat.QueryInt("SELECT COUNT(*) FROM MediaFile WHERE ThumbnailPath=''");
}

// Files of the tools' temporary form below `root`.
int Temporaries(const std::string& root) {
  int n = 0;
  if (!std::filesystem::exists(root)) return 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.path().filename().string().rfind(".thumb-", 0) == 0) ++n;
  return n;
}

}  // namespace

// With the pool full of tools that hang and the queue at its bound, a stop
// returns once the tools are killed: no tool starts after it, none is left
// alive, the stop is told, and nothing counts as a failed thumbnail. The next
// import, with working tools, leaves every row with its thumbnail.
TEST(ImportStopTest, StopKillsHungToolsDropsTheQueueAndTheNextImportMakesEveryThumbnail) {
  struct Case {
    const char* what;
    int workers;
    bool video;  // the video tool hangs; the converter after it must not start
  } cases[] = {
      {"one tool at a time", 1, false},
      {"three at once, 3N jobs queued", 3, false},
      {"videos, two at once", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportEnv env({}, c.workers);
    testutil::TempDir tool;
    const std::string hung = HangingTool(tool.path(), "tool");
    if (c.video) {
      env.tp.VideoConvert = hung;
      env.tp.ImageConvert = Script(tool / "convert", "echo convert >> '" + tool.path() + "/converts'\nexit 1\n");
    } else {
      env.tp.ImageConvert = hung;
    }
    const int files = 3 * c.workers + 3;  // two or more left behind the file the walk waits with
    for (int i = 0; i < files; ++i) {
      const std::string name = env.media + "/f" + std::to_string(10 + i);
      if (c.video) {
        ASSERT_TRUE(importtest::Video(name + ".mp4", 1.5, 32 + 2 * i, 24));
      } else {
        ASSERT_TRUE(importtest::Jpeg(name + ".jpg", 20 + i, 10));
      }
    }
    ASSERT_FALSE(env.tp.StartLoadFiles(1, env.media, ""));
    // Every pool thread runs a hung tool, and the walk has taken up the file
    // after those that fill the queue (one at a time: the file it waits for).
    const int64_t takenUp = c.workers == 1 ? 1 : 3 * c.workers + 1;
    ASSERT_TRUE(WaitFor([&] {
      return static_cast<int>(Pids(tool.path()).size()) >= c.workers &&
             env.tp.GetProgress().ProcMediaFiles >= takenUp;
    })) << Pids(tool.path()).size() << " tools, " << env.tp.GetProgress().ProcMediaFiles << " files";
    const size_t startedBefore = Pids(tool.path()).size();
    EXPECT_EQ(startedBefore, static_cast<size_t>(c.workers));

    testutil::LogCapture log;
    const auto stopAt = std::chrono::steady_clock::now();
    ASSERT_FALSE(env.tp.StopLoadFiles());
    // Does not hang: far above the moment a stop takes, and far below the
    // tools' limit (120 s, 300 s for videos): nothing waited for a tool to end.
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 60s);
    const localfile::LoadProgress p = env.tp.GetProgress();
    EXPECT_EQ(p.TPState, localfile::kLoadFinished);
    EXPECT_FALSE(p.Running());
    EXPECT_TRUE(p.Stopped);
    EXPECT_EQ(p.ThumbnailsNotMade, 0) << p.FirstThumbnailFailure;
    EXPECT_EQ(Pids(tool.path()).size(), startedBefore) << "a tool started after the stop";
    EXPECT_EQ(Alive(Pids(tool.path())), 0) << "a hung tool outlived the stop";
    EXPECT_FALSE(testutil::Exists(tool / "converts")) << "the converter ran after a killed video tool";
    EXPECT_EQ(Temporaries(env.thumbs), 0);
    EXPECT_LT(p.ProcMediaFiles, files) << "the walk went on after the stop";
    bool told = false;
    for (const std::string& m : log.Messages(vlog::Level::INFO)) told |= m.find("the import was stopped") != std::string::npos;
    EXPECT_TRUE(told);
    const int64_t rows = env.Rows();
    EXPECT_GE(rows, takenUp - 1);
    EXPECT_EQ(static_cast<int64_t>(WithoutThumbnail(env).size()), rows) << "no thumbnail was made";

    env.tp.ImageConvert = testutil::kConvert;
    env.tp.VideoConvert = testutil::kFfmpeg;
    env.Run();
    EXPECT_FALSE(env.tp.GetProgress().Stopped);
    EXPECT_EQ(env.tp.GetProgress().ThumbnailsNotMade, 0) << env.tp.GetProgress().FirstThumbnailFailure;
    EXPECT_EQ(env.Rows(), files);
    EXPECT_EQ(RowsWithoutThumbnailPath(env), 0);
    EXPECT_EQ(WithoutThumbnail(env), std::vector<std::string>());
  }
}

// Cancelling an import's batch kills its running tools and drops its queued
// jobs; a job of another caller (an upload) queued among them runs and makes
// its thumbnail, and the pool serves on.
TEST(ToolPoolConcurrencyTest, CancellingABatchLeavesOtherCallersJobs) {
  testutil::TempDir tool;
  testutil::TempDir out;
  ASSERT_TRUE(testutil::MakeJpeg(out / "photo.jpg", 40, 30));
  localfile::ToolPool pool(2);
  auto batch = std::make_shared<localfile::ToolPool::Batch>();
  localfile::ThumbObject runMaker;
  runMaker.Init(HangingTool(tool.path(), "tool"), testutil::kFfmpeg);
  runMaker.Cancel = pool.CancelFlag();
  runMaker.Stop = batch->CancelFlag();
  localfile::ThumbObject uploadMaker;  // the device link's: no run's stop
  uploadMaker.Init(testutil::kConvert, testutil::kFfmpeg);
  uploadMaker.Cancel = pool.CancelFlag();

  std::vector<std::shared_ptr<localfile::ToolPool::Ticket>> running, queued;
  auto runJob = [&](int i) {
    const std::string dest = out / ("run" + std::to_string(i) + ".png");
    return pool.Submit(dest, [&runMaker, dest, &out] {
      (void)runMaker.Thumbnail(datalayer::ThumbKind::kImage, out / "photo.jpg", 320, 240, dest);
    }, batch.get());
  };
  running.push_back(runJob(0));
  running.push_back(runJob(1));
  ASSERT_TRUE(WaitFor([&] { return Pids(tool.path()).size() == 2; }));
  const std::string uploadDest = out / "upload.png";
  auto upload = pool.Submit(uploadDest, [&] {
    (void)uploadMaker.Thumbnail(datalayer::ThumbKind::kImage, out / "photo.jpg", 320, 240, uploadDest);
  }, nullptr);
  for (int i = 2; i < 6; ++i) queued.push_back(runJob(i));

  pool.Cancel(batch.get());
  for (auto& t : queued) EXPECT_FALSE(t->Wait()) << "a queued job of the stopped run ran";
  for (auto& t : running) EXPECT_TRUE(t->Wait());
  batch->WaitAll();
  EXPECT_EQ(Alive(Pids(tool.path())), 0);
  EXPECT_EQ(Pids(tool.path()).size(), 2u);
  EXPECT_TRUE(upload->Wait());
  EXPECT_TRUE(testutil::Exists(uploadDest)) << "the upload's thumbnail was dropped";
  // Jobs the cancelled batch hands over later are dropped at once; others run.
  EXPECT_FALSE(runJob(9)->Wait());
  const std::string later = out / "later.png";
  EXPECT_TRUE(pool.Submit(later, [&] {
    (void)uploadMaker.Thumbnail(datalayer::ThumbKind::kImage, out / "photo.jpg", 320, 240, later);
  }, nullptr)->Wait());
  EXPECT_TRUE(testutil::Exists(later));
}

// A converter that fails: the rows keep the thumbnail path the import wrote,
// the count and the first reason (naming the file and the tool's status) are
// kept for the clients, and the run's end says so at WARN.
TEST(ImportThumbnailsNotMadeTest, FailedToolsAreCountedWithTheFirstReason) {
  ImportEnv env({}, 2);
  testutil::TempDir tool;
  env.tp.ImageConvert = Script(tool / "convert", "exit 3\n");
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(importtest::Jpeg(env.media + "/p" + std::to_string(i) + ".jpg", 20 + i, 10));
  testutil::LogCapture log;
  env.Run();
  const localfile::LoadProgress p = env.tp.GetProgress();
  EXPECT_EQ(p.ThumbnailsNotMade, 5);
  EXPECT_FALSE(p.Stopped);
  EXPECT_NE(p.FirstThumbnailFailure.find(env.media + "/p"), std::string::npos) << p.FirstThumbnailFailure;
  EXPECT_NE(p.FirstThumbnailFailure.find("ended with status 3"), std::string::npos) << p.FirstThumbnailFailure;
  EXPECT_EQ(env.Rows(), 5);
  EXPECT_EQ(RowsWithoutThumbnailPath(env), 0) << "rows name their thumbnail as written";
  EXPECT_EQ(WithoutThumbnail(env).size(), 5u);
  std::string warned;
  for (const std::string& m : log.Messages(vlog::Level::WARNING))
    if (m.find("thumbnails not made: 5; the first: ") != std::string::npos) warned = m;
  EXPECT_NE(warned.find(p.FirstThumbnailFailure), std::string::npos) << warned;

  env.tp.ImageConvert = testutil::kConvert;
  env.Run();
  EXPECT_EQ(env.tp.GetProgress().ThumbnailsNotMade, 0);
  EXPECT_EQ(env.tp.GetProgress().FirstThumbnailFailure, "");
  EXPECT_EQ(WithoutThumbnail(env), std::vector<std::string>());
}

// The thumbnail folder on a full file system (a small tmpfs of a private
// mount namespace): every photo is catalogued, none gets a thumbnail, the
// count says so, nothing half-written stays; once there is room the next
// import makes them all.
TEST(ImportThumbnailsNotMadeTest, FullThumbnailDiskIsCountedAndTheNextImportMakesThem) {
  const bool ran = testutil::InPrivateMounts([] {
    ImportEnv env({}, 2);
    std::filesystem::create_directories(env.thumbs);
    ASSERT_TRUE(testutil::MountTmpfs(env.thumbs, "256k")) << std::strerror(errno);
    {
      // Fill every free block.
      std::ofstream filler(env.thumbs + "/filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), block.size())) {
      }
    }
    for (int i = 0; i < 6; ++i)
      ASSERT_TRUE(importtest::Jpeg(env.media + "/d" + std::to_string(i % 2) + "/p" + std::to_string(i) + ".jpg",
                                   300 + i, 200));
    testutil::LogCapture log;
    env.Run();
    const localfile::LoadProgress p = env.tp.GetProgress();
    EXPECT_EQ(env.Rows(), 6);
    EXPECT_EQ(RowsWithoutThumbnailPath(env), 0);
    EXPECT_EQ(p.ThumbnailsNotMade, 6) << p.FirstThumbnailFailure;
    EXPECT_FALSE(p.FirstThumbnailFailure.empty());
    EXPECT_EQ(WithoutThumbnail(env).size(), 6u);
    EXPECT_EQ(Temporaries(env.thumbs), 0);
    bool warned = false;
    for (const std::string& m : log.Messages(vlog::Level::WARNING)) warned |= m.find("thumbnails not made: 6") != std::string::npos;
    EXPECT_TRUE(warned);

    std::filesystem::remove(env.thumbs + "/filler");
    env.Run();
    EXPECT_EQ(env.tp.GetProgress().ThumbnailsNotMade, 0) << env.tp.GetProgress().FirstThumbnailFailure;
    EXPECT_EQ(WithoutThumbnail(env), std::vector<std::string>());
    EXPECT_TRUE(testutil::Unmount(env.thumbs));
  });
  if (!ran) GTEST_SKIP() << "no private mount namespace here";
}
