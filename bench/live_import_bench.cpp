// An import with clients' changes beside it, against the same import alone.
//
// Each round makes a new catalogue, imports a seed folder (the files the
// client changes), then imports a folder of new files three times in turns:
// alone; while a client makes changes of every kind through the catalogue
// operations (tag, untag, title, note, trash, restore, delete, label add,
// rename and delete), 2 for every 5 files of the import, spread over its
// walk (5,000 files with 2,000 changes); and with the same changes while a
// reader also counts the catalogue and reads a page of 200, pausing 5 ms
// between (200 reads a second, where the gallery refreshes every 4 s during
// an import). The stand-in tools write a small PNG, so no converter's work
// is in the time: what is left is the catalogue's and the starting of the
// tools (a shell and cat, two at once), which on a quiet machine is what
// bounds the import. Given a tool time, each tool run first sleeps that
// long, as a converter making a thumbnail takes time (two run at once), the
// case of a real import.
// Each round takes the sides in another order (the first side of a round is
// the second of the round before). It prints the best import time of each
// side, the ratios to the import alone (target: at most 1.10), of the best
// times and the median of each round's own, and how long a change took at
// the median, the 99th percentile (target: at most 50 ms) and at most; and,
// as the baseline of the last, the same changes made with no import beside
// them.
//
//   live_import_bench [files, default 5000] [rounds, default 3] [folder, default /tmp] [tool ms, default 0]
//                     [reader's pause ms, default 5; 0: no reader side]
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/BenchUtil.h"
#include "catalogue/Catalogue.h"
#include "datalayer/database.h"
#include "datalayer/newcatalogue.h"
#include "datalayer/passphrase.h"
#include "localfile/fileprocess.h"
#include "process/SvcConf.h"

namespace fs = std::filesystem;
using benchutil::Check;
using benchutil::Seconds;

namespace {

const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                              0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                              0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                              0x9c, 0x63, 0x60, 0x60, 0x60, 0xf8, 0x0f, 0x00, 0x01, 0x04, 0x01, 0x00, 0x5f, 0xe5,
                              0xc3, 0x4b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

void WriteFiles(const std::string& folder, const std::string& tag, int n) {
  for (int i = 0; i < n; ++i) {
    const std::string dir = folder + "/" + std::to_string(i / 200);
    fs::create_directories(dir);
    std::ofstream(dir + "/" + std::to_string(i) + ".mp4") << tag << " " << i;
  }
}

// One catalogue with its seed files catalogued, and an engine.
class Stage {
 public:
  Stage(const std::string& dir, const std::string& tool, int seed) : dir_(dir) {
    fs::create_directories(dir + "/dat");
    const std::string file = dir + "/dat/file.dat";
    Check(datalayer::CreateCatalogue(file, datalayer::DefaultPassphrase()), "catalogue");
    db_.SetKeyBase(dir);
    Check(db_.Init(file), "catalogue");
    std::ofstream(dir + "/config.cfg") << "[Main]\nThumbRootPath = " << dir << "/thumbs\nUploadPath = " << dir
                                       << "/uploads\nThumbnailWorkers = 2\n";
    (void)conf_.InitCfgFile(dir + "/config.cfg");
    conf_.SetThumbRootPath(dir + "/thumbs");
    tp_.Init(tool, tool, conf_, db_);
    tp_.AppCurPath = dir;
    WriteFiles(dir + "/seed", "seed", seed);
    Import(dir + "/seed");
  }
  double Import(const std::string& media) {
    const auto t0 = std::chrono::steady_clock::now();
    Check(tp_.StartLoadFiles(1, media, ""), "import");
    while (tp_.IsStartLoadFiles()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Seconds(t0);
  }
  bool Running() const { return tp_.IsStartLoadFiles(); }
  int64_t Walked() const { return tp_.GetProgress().ProcMediaFiles; }
  // Starts the import of `media` and returns at once.
  void Start(const std::string& media) { Check(tp_.StartLoadFiles(1, media, ""), "import"); }
  datalayer::VelmoraDB& db() { return db_; }

 private:
  std::string dir_;
  datalayer::VelmoraDB db_;
  process::SvcConf conf_;
  localfile::ThumbProcess tp_;
};

// `changes` changes of every kind on the seed files, the n-th once the
// import has walked n * 0.9 * `files` / `changes` files (or at once when it
// has ended); each one's time in `waitsMs`. Fails the bench on an error.
void Client(Stage& stage, int files, int changes, std::vector<double>* waitsMs) {
  catalogue::Catalogue ops(stage.db());
  std::vector<datalayer::FileInfo> seed;
  std::string refused;
  Check(ops.ListFiles({}, &seed, &refused), "listing");
  std::vector<int64_t> ids;
  for (const auto& f : seed) ids.push_back(f.FileId);
  std::mt19937 rng(7);
  std::vector<int64_t> labels;
  int names = 0;
  for (int n = 0; n < changes && ids.size() > 1; ++n) {
    const int64_t due = static_cast<int64_t>(n) * files * 9 / 10 / changes;
    while (stage.Running() && stage.Walked() < due) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const size_t at = rng() % ids.size();
    const int64_t id = ids[at];
    const int kind = static_cast<int>(rng() % 100);
    const auto t0 = std::chrono::steady_clock::now();
    catalogue::FilesChanged fc;
    catalogue::LabelChanged lc;
    Error err;
    if (labels.empty() || kind < 6) {
      err = ops.AddLabel("label " + std::to_string(++names), 0, "", &lc);
      if (!err && lc.refused.empty()) labels.push_back(lc.id);
    } else if (kind < 30) {
      err = ops.TagFiles({id}, labels[rng() % labels.size()], true, &fc);
    } else if (kind < 45) {
      err = ops.TagFiles({id}, labels[rng() % labels.size()], false, &fc);
    } else if (kind < 57) {
      err = ops.SaveFileText(id, "title " + std::to_string(kind), std::nullopt, &fc);
    } else if (kind < 69) {
      err = ops.SaveFileText(id, std::nullopt, "note " + std::to_string(kind), &fc);
    } else if (kind < 79) {
      err = ops.RecycleFiles({id}, true, &fc);
    } else if (kind < 89) {
      err = ops.RecycleFiles({id}, false, &fc);
    } else if (kind < 92) {
      err = ops.DeleteFiles({id}, &fc);
      ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (kind < 97) {
      err = ops.RenameLabel(labels[rng() % labels.size()], "renamed " + std::to_string(++names), &lc);
    } else {
      const size_t l = rng() % labels.size();
      err = ops.DeleteLabel(labels[l], false, &lc);
      labels.erase(labels.begin() + static_cast<std::ptrdiff_t>(l));
    }
    waitsMs->push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    Check(err, "a change during the import");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 5000;
  const int changes = files * 2 / 5;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::string base = (argc > 3 ? std::string(argv[3]) : std::string("/tmp")) + "/live_import_bench";
  const int toolMs = argc > 4 ? std::atoi(argv[4]) : 0;
  const int readerMs = argc > 5 ? std::atoi(argv[5]) : 5;  // 0: no reader
  fs::remove_all(base);
  fs::create_directories(base);
  std::ofstream(base + "/one.png", std::ios::binary).write(reinterpret_cast<const char*>(kPng), sizeof kPng);
  const std::string tool = base + "/tool";
  std::ofstream(tool) << "#!/bin/sh\n"
                      << (toolMs > 0 ? "sleep " + std::to_string(toolMs / 1000.0) + "\n" : std::string())
                      << "for a; do last=$a; done\ncat '" << base << "/one.png' > \"$last\"\n";
  fs::permissions(tool, fs::perms::owner_all);

  std::printf("live_import_bench: %d new files per import, %d seed files, %d changes beside, best of %d rounds, "
              "tool runs of %d ms, the reader's pause %d ms\n",
              files, files / 5, changes, rounds, toolMs, readerMs);
  // Per side: 0 the import alone, 1 with the changes, 2 with the changes and
  // the reader (none when its pause is 0).
  const int sides = readerMs > 0 ? 3 : 2;
  std::vector<double> waits[3];
  size_t reads = 0;
  // Each side's time in each round, for the ratios within a round.
  std::vector<double> times[3];
  for (int r = 0; r < rounds; ++r) {
    // Each round starts one side later than the one before, so that every
    // side takes every place in the order in turn: a machine that slows
    // down or speeds up during a round (its file system after thousands of
    // files were made and removed, another program) does not always weigh
    // on the same side.
    for (int turn = 0; turn < sides; ++turn) {
      const int side = (turn + r) % sides;
      const std::string dir = base + "/r" + std::to_string(r) + "s" + std::to_string(side);
      Stage stage(dir, tool, files / 5);
      WriteFiles(dir + "/new", "new", files);
      if (side == 0) {
        times[0].push_back(stage.Import(dir + "/new"));
      } else {
        std::atomic<bool> stop{false};
        std::vector<double> w;
        const auto t0 = std::chrono::steady_clock::now();
        stage.Start(dir + "/new");
        std::thread client([&] { Client(stage, files, changes, &w); });
        std::thread reader([&] {
          catalogue::Catalogue ops(stage.db());
          while (side == 2 && !stop.load()) {
            datalayer::KindCounts k;
            datalayer::FilePageQuery q;
            q.limit = 200;
            std::vector<datalayer::FileCard> cards;
            Check(ops.KindCounts(&k), "counts");
            Check(ops.FilePage(q, &cards), "a page");
            ++reads;
            std::this_thread::sleep_for(std::chrono::milliseconds(readerMs));
          }
        });
        while (stage.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        times[side].push_back(Seconds(t0));
        client.join();
        stop = true;
        reader.join();
        waits[side].insert(waits[side].end(), w.begin(), w.end());
      }
      fs::remove_all(dir);
    }
  }
  // The baseline: the same changes with no import running.
  std::vector<double> quiet;
  {
    const std::string dir = base + "/quiet";
    Stage stage(dir, tool, files / 5);
    Client(stage, files, changes, &quiet);
    fs::remove_all(dir);
  }
  std::sort(quiet.begin(), quiet.end());
  // Each side's best time of its rounds.
  double best[3] = {1e9, 1e9, 1e9};
  for (int side = 0; side < sides; ++side)
    for (double t : times[side]) best[side] = std::min(best[side], t);
  auto at = [](const std::vector<double>& v, double q) {
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(q * v.size()))];
  };
  std::printf("import alone:              %8.2f s (%.0f files/s)\n", best[0], files / best[0]);
  for (int side = 1; side < sides; ++side) {
    std::vector<double>& w = waits[side];
    std::sort(w.begin(), w.end());
    std::printf("%s\n", side == 1 ? "with the changes:"
                                   : "with the changes and a reader (counts and a page of 200, then the pause):");
    std::printf("  import:                  %8.2f s (%.0f files/s)\n", best[side], files / best[side]);
    std::vector<double> paired;
    for (size_t r = 0; r < times[side].size() && r < times[0].size(); ++r)
      paired.push_back(times[side][r] / times[0][r]);
    std::sort(paired.begin(), paired.end());
    std::printf("  ratio with / alone:      %8.3f of the best times, %.3f the median of the rounds' own "
                "(target: at most 1.10)\n",
                best[side] / best[0], paired.empty() ? 0.0 : paired[paired.size() / 2]);
    std::printf("  changes made: %zu; a change took %.2f ms at the median, %.2f ms at the 99th percentile "
                "(target: at most 50 ms), %.2f ms at most\n",
                w.size(), at(w, 0.5), at(w, 0.99), w.empty() ? 0.0 : w.back());
    if (side == 2) std::printf("  reads made: %zu\n", reads);
  }
  std::printf("the same changes with no import: %.2f ms at the median, %.2f ms at the 99th percentile, "
              "%.2f ms at most\n",
              at(quiet, 0.5), at(quiet, 0.99), quiet.empty() ? 0.0 : quiet.back());
  fs::remove_all(base);
  return 0;
}
