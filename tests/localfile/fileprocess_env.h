// A complete import set-up for the engine's tests: a new catalogue opened by
// VelmoraDB, settings whose thumbnail root is a temporary folder, a media
// folder, an application folder for the report, the real tools and the built
// metadata library.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "datalayer/database.h"
#include "localfile/fileprocess.h"
#include "process/SvcConf.h"
#include "support/CatalogueFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestUtil.h"
#include "util/md5.h"

namespace importtest {

// Seconds since 1970 of a local date-time text "YYYY-MM-DD hh:mm:ss".
inline time_t LocalTime(const std::string& text) {
  struct tm tmv {};
  strptime(text.c_str(), "%Y-%m-%d %H:%M:%S", &tmv);
  tmv.tm_isdst = -1;
  return mktime(&tmv);
}

inline void SetMtime(const std::string& path, const std::string& text) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = LocalTime(text);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0) << path;
}

// Every entry below `root`: relative path -> digest (files) or "dir", with
// the modification time, for "nothing was touched" checks.
inline std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st;
    lstat(e.path().c_str(), &st);
    std::string rel = e.path().string().substr(root.size());
    out[rel] = (S_ISDIR(st.st_mode) ? std::string("dir") : util::GetFileMD5Str(e.path())) + "@" +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return out;
}

// The media makers with the file's folder made first.
inline bool Jpeg(const std::string& path, int w, int h) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  return testutil::MakeJpeg(path, w, h);
}
inline bool Video(const std::string& path, double seconds, int w, int h) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  return testutil::MakeVideo(path, seconds, w, h);
}

class ImportEnv {
 public:
  // `workers` above 0 is written as the setting ThumbnailWorkers of a
  // settings file that the engine reads at Init.
  explicit ImportEnv(const std::function<void(testutil::CatalogueFixture&)>& seed = {}, int workers = 0) {
    media = work / "media";
    thumbs = work / "thumbs";
    app = work / "app";
    std::filesystem::create_directories(media);
    std::filesystem::create_directories(app);
    if (seed) seed(cat);
    db.SetKeyBase(cat.dir().path());
    Error err = db.Init(cat.path());
    EXPECT_FALSE(err) << err.message();
    if (workers > 0) {
      testutil::WriteFile(app + "/config.cfg", "[Main]\nThumbnailWorkers = " + std::to_string(workers) + "\n");
      (void)conf.InitCfgFile(app + "/config.cfg");
    }
    conf.SetThumbRootPath(thumbs);
    tp.Init(testutil::kConvert, testutil::kFfmpeg, conf, db);
    tp.VideoProbe = testutil::kFfprobe;  // not beside the video tool, as it is in the service's bin/
    tp.VideoProbeLimitMs = testutil::kProbeLimitMs;
    tp.ExivDll.Init(testutil::BinaryDir() + "/libexiv");
    tp.AppCurPath = app;
  }

  // Starts a run and waits for its end.
  void Run(const std::string& sub = "") {
    Error err = tp.StartLoadFiles(1, media, sub);
    ASSERT_FALSE(err) << err.message();
    WaitIdle();
  }

  void WaitIdle() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (tp.IsStartLoadFiles()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run does not end";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  int64_t Rows() { return cat.QueryInt("SELECT COUNT(*) FROM MediaFile"); }
  std::string Col(const std::string& column, const std::string& fileName) {
    return cat.QueryText("SELECT " + column + " FROM MediaFile WHERE FileName=?", {fileName});
  }

  testutil::CatalogueFixture cat;
  testutil::TempDir work;
  std::string media, thumbs, app;
  datalayer::VelmoraDB db;
  process::SvcConf conf;
  localfile::ThumbProcess tp;
};

}  // namespace importtest
