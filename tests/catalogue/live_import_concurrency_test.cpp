// The catalogue under load: an import of thousands of files runs while a
// client makes random changes of every kind through the catalogue
// operations (the layer the gallery and vlctl reach) on files that were
// catalogued before, and a reader lists and counts meanwhile. Afterwards
// the file is sound, every change is there as a model of the changes
// predicts, every walked file is catalogued once, and the duplicate report
// names every copy. The stand-in tools write a small PNG, so no real tool
// runs. VL_LIVE_IMPORT_FILES and VL_LIVE_IMPORT_CHANGES set other sizes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue/Catalogue.h"
#include "datalayer/database.h"
#include "localfile/fileprocess.h"
#include "process/SvcConf.h"
#include "support/CatalogueFixture.h"
#include "support/TestUtil.h"
#include "util/labelrules.h"

namespace {

namespace fs = std::filesystem;

// A 1x1 PNG.
const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                              0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9c, 0x63, 0x60, 0x60, 0x60, 0xf8, 0x0f, 0x00, 0x01, 0x04, 0x01, 0x00, 0x5f, 0xe5,
                              0xc3, 0x4b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Under ThreadSanitizer, which runs the code many times slower, a fifth of
// the size.
#if defined(__SANITIZE_THREAD__)
constexpr int kScale = 5;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int kScale = 5;
#else
constexpr int kScale = 1;
#endif
#else
constexpr int kScale = 1;
#endif

int SizeFromEnv(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// A video file of its own content (the walk only digests it; the stand-in
// video tool never reads it).
void WriteMedia(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  testutil::WriteFile(path, content);
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = 1500000000;  // one second for all: a copy is a duplicate
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), ts, 0), 0);
}

// The model of one catalogued file.
struct FileModel {
  std::string path;
  std::set<int64_t> labels;
  std::string title, note;
  bool trashed = false;
  bool deleted = false;
};

class LiveImport {
 public:
  LiveImport() {
    media = work / "media";
    thumbs = work / "thumbs";
    app = work / "app";
    fs::create_directories(media);
    fs::create_directories(app);
    testutil::WriteFile(work / "one.png", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng));
    // Both tools write the PNG to their last argument.
    const std::string tool = work / "tool";
    testutil::WriteFile(tool, "#!/bin/sh\nfor a; do last=$a; done\ncat '" + work / "one.png" + "' > \"$last\"\n");
    ::chmod(tool.c_str(), 0755);
    db.SetKeyBase(cat.dir().path());
    Error err = db.Init(cat.path());
    EXPECT_FALSE(err) << err.message();
    testutil::WriteFile(app + "/config.cfg", "[Main]\nThumbnailWorkers = 2\n");
    (void)conf.InitCfgFile(app + "/config.cfg");
    conf.SetThumbRootPath(thumbs);
    tp.Init(tool, tool, conf, db);
    tp.AppCurPath = app;
  }

  void RunToEnd() {
    ASSERT_FALSE(tp.StartLoadFiles(1, media, ""));
    WaitIdle();
  }
  void WaitIdle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (tp.IsStartLoadFiles()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run does not end";
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  testutil::CatalogueFixture cat;
  testutil::TempDir work;
  std::string media, thumbs, app;
  datalayer::VelmoraDB db;
  process::SvcConf conf;
  localfile::ThumbProcess tp;
};

TEST(LiveImportConcurrency, ChangesOfEveryKindDuringAnImportAllLand) {
  const int total = SizeFromEnv("VL_LIVE_IMPORT_FILES", 5000 / kScale);
  const int changes = SizeFromEnv("VL_LIVE_IMPORT_CHANGES", 2000 / kScale);
  const int seeded = total / 5;         // catalogued before, walked again in the middle of the run
  const int copies = total / 100;       // new files whose content an earlier new file has
  const int fresh = total - seeded;     // new files, half before the seed folder, half after
  LiveImport env;

  // The files the client changes: catalogued by a first run.
  for (int i = 0; i < seeded; ++i) WriteMedia(env.media + "/m-seed/" + std::to_string(i) + ".mp4", "seed " + std::to_string(i));
  env.RunToEnd();
  catalogue::Catalogue ops(env.db);
  std::vector<datalayer::FileInfo> seedRows;
  std::string refused;
  ASSERT_FALSE(ops.ListFiles({}, &seedRows, &refused));
  ASSERT_EQ(static_cast<int>(seedRows.size()), seeded);
  std::map<int64_t, FileModel> model;
  for (const auto& f : seedRows) model[f.FileId].path = f.FilePath;

  // The second run's new files: a-new before the seed folder, z-new after;
  // the last `copies` of z-new repeat contents of a-new.
  std::map<std::string, std::string> copyOf;  // copy path -> original path
  for (int i = 0; i < fresh - copies; ++i) {
    const std::string folder = i < fresh / 2 ? "/a-new/" : "/z-new/";
    WriteMedia(env.media + folder + std::to_string(i / 100) + "/" + std::to_string(i) + ".mp4", "new " + std::to_string(i));
  }
  for (int i = 0; i < copies; ++i) {
    const std::string original = env.media + "/a-new/" + std::to_string(i / 100) + "/" + std::to_string(i) + ".mp4";
    const std::string copy = env.media + "/z-new/copies/" + std::to_string(i) + ".mp4";
    WriteMedia(copy, "new " + std::to_string(i));
    copyOf[copy] = original;
  }

  std::mt19937 rng(20261216);
  std::map<int64_t, std::string> labels;  // user labels the client made, id -> name
  int labelNames = 0;
  auto newLabel = [&](std::vector<std::string>* failures) {
    catalogue::LabelChanged c;
    const std::string name = "label " + std::to_string(++labelNames);
    if (Error err = ops.AddLabel(name, 0, "", &c)) return failures->push_back("AddLabel: " + err.message());
    if (!c.refused.empty()) return failures->push_back("AddLabel refused: " + c.refused);
    labels[c.id] = name;
  };
  std::vector<std::string> failures;
  for (int i = 0; i < 5; ++i) newLabel(&failures);
  ASSERT_TRUE(failures.empty()) << failures[0];

  std::atomic<bool> importing{true};
  std::vector<std::string> readFailures;
  int64_t reads = 0;
  std::thread reader([&] {
    catalogue::Catalogue r(env.db);
    // A page of the listing, the counts and the labels, as the gallery's
    // sidebar and grid read them, a few hundred times a second at most.
    while (importing.load()) {
      std::vector<datalayer::FileInfo> files;
      datalayer::FileSetQuery some;
      some.limit = 100;
      std::string why;
      datalayer::KindCounts k;
      std::vector<catalogue::LabelCount> l;
      datalayer::FilePageQuery page;
      page.limit = 200;
      std::vector<datalayer::FileCard> cards;
      if (Error err = r.ListFiles(some, &files, &why)) readFailures.push_back("ListFiles: " + err.message());
      if (Error err = r.KindCounts(&k)) readFailures.push_back("KindCounts: " + err.message());
      if (Error err = r.Labels(&l)) readFailures.push_back("Labels: " + err.message());
      if (Error err = r.FilePage(page, &cards)) readFailures.push_back("FilePage: " + err.message());
      ++reads;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });

  ASSERT_FALSE(env.tp.StartLoadFiles(1, env.media, ""));
  std::vector<double> waitsMs;
  int done = 0, duringImport = 0;
  for (int n = 0; n < changes; ++n) {
    // The changes are spread over the first 90% of the walk.
    const int64_t due = static_cast<int64_t>(n) * total * 9 / 10 / changes;
    while (env.tp.IsStartLoadFiles() && env.tp.GetProgress().ProcMediaFiles < due) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (env.tp.IsStartLoadFiles()) ++duringImport;
    std::vector<int64_t> alive;
    for (const auto& [id, f] : model) {
      if (!f.deleted) alive.push_back(id);
    }
    ASSERT_FALSE(alive.empty());
    const int64_t id = alive[rng() % alive.size()];
    FileModel& f = model[id];
    std::vector<int64_t> labelIds;
    for (const auto& [l, name] : labels) labelIds.push_back(l);
    const int kind = static_cast<int>(rng() % 100);
    const auto began = std::chrono::steady_clock::now();
    Error err;
    catalogue::FilesChanged fc;
    if (kind < 25 && !labelIds.empty()) {  // tag
      const int64_t l = labelIds[rng() % labelIds.size()];
      err = ops.TagFiles({id}, l, true, &fc);
      f.labels.insert(l);
    } else if (kind < 40 && !labelIds.empty()) {  // untag
      const int64_t l = f.labels.empty() ? labelIds[0] : *f.labels.begin();
      err = ops.TagFiles({id}, l, false, &fc);
      f.labels.erase(l);
    } else if (kind < 52) {  // title
      f.title = "title " + std::to_string(n);
      err = ops.SaveFileText(id, f.title, std::nullopt, &fc);
    } else if (kind < 64) {  // note
      f.note = "note " + std::to_string(n) + " \xc3\xa9";
      err = ops.SaveFileText(id, std::nullopt, f.note, &fc);
    } else if (kind < 74) {  // trash
      err = ops.RecycleFiles({id}, true, &fc);
      f.trashed = true;
    } else if (kind < 82) {  // restore
      err = ops.RecycleFiles({id}, false, &fc);
      f.trashed = false;
    } else if (kind < 87) {  // delete for good
      err = ops.DeleteFiles({id}, &fc);
      f.deleted = true;
    } else if (kind < 93) {  // add a label
      newLabel(&failures);
    } else if (kind < 97 && !labelIds.empty()) {  // rename one
      const int64_t l = labelIds[rng() % labelIds.size()];
      catalogue::LabelChanged c;
      const std::string name = "renamed " + std::to_string(++labelNames);
      err = ops.RenameLabel(l, name, &c);
      if (!c.refused.empty()) failures.push_back("RenameLabel refused: " + c.refused);
      labels[l] = name;
    } else if (labelIds.size() > 1) {  // delete one, with its links
      const int64_t l = labelIds[rng() % labelIds.size()];
      catalogue::LabelChanged c;
      err = ops.DeleteLabel(l, false, &c);
      if (!c.refused.empty()) failures.push_back("DeleteLabel refused: " + c.refused);
      labels.erase(l);
      for (auto& [fid, m] : model) m.labels.erase(l);
    }
    waitsMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
    if (err) failures.push_back("change " + std::to_string(n) + ": " + err.message());
    if (!fc.refused.empty()) failures.push_back("change " + std::to_string(n) + " refused: " + fc.refused);
    ++done;
  }
  env.WaitIdle();
  importing = false;
  reader.join();

  for (const std::string& f : failures) ADD_FAILURE() << f;
  for (size_t i = 0; i < readFailures.size() && i < 10; ++i) ADD_FAILURE() << readFailures[i];
  EXPECT_GT(duringImport, changes / 2) << "most changes are made while the import runs";
  std::sort(waitsMs.begin(), waitsMs.end());
  std::printf("changes %d (%d during the import), reads %lld, change time p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
              done, duringImport, static_cast<long long>(reads), waitsMs[waitsMs.size() / 2],
              waitsMs[waitsMs.size() * 99 / 100], waitsMs.back());

  // The run went past every file; nothing failed, nothing was skipped.
  const localfile::LoadProgress p = env.tp.GetProgress();
  EXPECT_EQ(p.FailedFiles, 0);
  EXPECT_EQ(p.SkippedEntries, 0) << p.SkippedPaths;
  EXPECT_EQ(p.EndError, "");
  EXPECT_EQ(p.Duplicates, copies);
  EXPECT_EQ(p.NewVideoFiles, fresh - copies);

  EXPECT_EQ(env.cat.QueryText("PRAGMA integrity_check"), "ok");

  // Every change as the model has it.
  std::set<int64_t> wantTrashed, gotTrashed;
  for (const auto& [id, m] : model) {
    SCOPED_TRACE("file " + std::to_string(id));
    datalayer::FileInfo rec;
    bool found = false;
    ASSERT_FALSE(ops.FileRecord(id, &rec, &found));
    EXPECT_EQ(found, !m.deleted);
    EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM MediaFile WHERE FileId=?", {id}), m.deleted ? 0 : 1);
    if (m.deleted) {
      EXPECT_FALSE(fs::exists(m.path)) << "a deleted file leaves the disk too";
      continue;
    }
    EXPECT_EQ(rec.Title, m.title);
    EXPECT_EQ(rec.FileDetail, m.note);
    EXPECT_EQ(rec.FileState == datalayer::kFileStateRecycled, m.trashed);
    std::vector<datalayer::FileLabel> linked;
    ASSERT_FALSE(ops.FileLabels(id, &linked));
    std::set<int64_t> got;
    for (const auto& l : linked) got.insert(l.FileLabelId);
    EXPECT_EQ(got, m.labels);
  }
  std::vector<catalogue::LabelCount> stored;
  ASSERT_FALSE(ops.Labels(&stored));
  std::map<int64_t, std::string> userLabels;
  for (const auto& l : stored) {
    if (util::IsUserLabel(l.label.FileLabelId)) userLabels[l.label.FileLabelId] = l.label.LabelName;
  }
  EXPECT_EQ(userLabels, labels);

  // Every file on the disk is catalogued once (a copy through the row of its
  // original); a file deleted during the run was not catalogued again.
  std::map<std::string, int64_t> rowsByPath;
  std::vector<datalayer::FileInfo> all;
  datalayer::FileSetQuery everything;
  everything.recycled = datalayer::RecycledFiles::kInclude;
  ASSERT_FALSE(ops.ListFiles(everything, &all, &refused));
  for (const auto& f : all) ++rowsByPath[f.FilePath];
  EXPECT_EQ(env.cat.QueryInt("SELECT COUNT(*) FROM MediaFile"), static_cast<int64_t>(all.size()));
  int64_t onDisk = 0;
  for (const auto& e : fs::recursive_directory_iterator(env.media)) {
    if (!e.is_regular_file()) continue;
    ++onDisk;
    const std::string path = e.path().string();
    const auto c = copyOf.find(path);
    const std::string cataloguedAs = c == copyOf.end() ? path : c->second;
    EXPECT_EQ(rowsByPath[cataloguedAs], 1) << path;
  }
  int64_t deleted = 0;
  for (const auto& [id, m] : model) deleted += m.deleted ? 1 : 0;
  EXPECT_EQ(onDisk, total - deleted);
  EXPECT_EQ(static_cast<int64_t>(all.size()), total - deleted - copies);

  // The duplicate report names each copy with its original.
  const nlohmann::json report = nlohmann::json::parse(testutil::ReadFile(env.app + "/dfile/dfile.json"), nullptr, false);
  ASSERT_TRUE(report.is_object());
  std::map<std::string, std::string> reported;  // "no" path -> "ok" path
  for (const auto& group : report["files"]) {
    std::string ok, no;
    for (const auto& item : group["filelist"]) {
      (item["reserve"].get<std::string>() == "ok" ? ok : no) = item["path"].get<std::string>();
    }
    reported[no] = ok;
  }
  EXPECT_EQ(reported, copyOf);
}

}  // namespace
