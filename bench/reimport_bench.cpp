// The second import of an unchanged tree, which knows its files by a look at
// each (the store of looks) instead of reading them:
//
//   1. photos (default 400 of 6 MiB, each its own JPEG with its own digest):
//      the second import against `md5sum` of the same files and `find` over
//      them, all with the files in the page cache (goal: at most 2 % of the
//      md5sum time);
//   2. many small files (default 100,000 MP3s of 1 KiB, 100 a folder): the
//      second import's time (goal: at most 10 s), and where it goes, each
//      part timed alone over the same tree: the walk (the import walks
//      twice), the store's read of the root's rows, the looks (open below
//      the root, status, file system, recorded row), the catalogue's read of
//      the root's rows (one statement) and the catalogue lookups (the
//      digest's row from those rows, and the catalogued file's existence);
//      beside them, the same lookups one statement a file, as every file
//      was looked up before the root's rows were read at once.
//
//   reimport_bench [photos, default 400] [files, default 100000] [folder, default /tmp]
//
// A count of 0 leaves that part out. Everything it made is removed afterwards.
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "datalayer/database.h"
#include "datalayer/looks.h"
#include "datalayer/newcatalogue.h"
#include "datalayer/passphrase.h"
#include "localfile/fileprocess.h"
#include "localfile/runrows.h"
#include "platform/drive/FileSystemIds.h"
#include "platform/fs/BelowRoot.h"
#include "platform/fs/File.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Spawn.h"
#include "platform/sql/DB.h"
#include "platform/walk/Walk.h"
#include "process/SvcConf.h"
#include "support/BenchEngine.h"
#include "support/BenchUtil.h"
#include "util/fileutil.h"
#include "util/md5.h"

namespace fs = std::filesystem;

namespace {

using benchutil::Check;
using benchutil::Engine;
using benchutil::Now;

double ShellSeconds(const std::string& command) {
  const double t0 = Now();
  platform::ProgramResult r;
  if (platform::RunProgram("/bin/sh", {"-c", command}, &r) || !r.exited || r.exit_code != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
  return Now() - t0;
}

void Report(const char* what, const localfile::LoadProgress& p) {
  std::printf("  %-34s %lld files, %lld already catalogued, %lld read (%lld bytes)\n", what,
              static_cast<long long>(p.ProcMediaFiles), static_cast<long long>(p.AlreadyCatalogued),
              static_cast<long long>(p.FilesRead), static_cast<long long>(p.BytesRead));
}

void Photos(const std::string& base, int count) {
  const std::string dir = base + "/photos", media = dir + "/media";
  fs::create_directories(media);
  std::printf("== %d photos of 6 MiB\n", count);
  // One small JPEG, then each photo: that JPEG followed by 6 MiB of its own
  // bytes (readers stop at the image's end), so every digest differs.
  const std::string seed = dir + "/seed.jpg";
  ShellSeconds("/usr/bin/convert -size 640x480 plasma:fractal " + seed);
  const std::string head = benchutil::Quote(seed);
  std::mt19937_64 rng(42);
  std::vector<char> tail(6 << 20);
  std::ifstream in(seed, std::ios::binary);
  const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    const std::string folder = media + "/" + std::to_string(i / 50);
    fs::create_directories(folder);
    files.push_back(folder + "/IMG_" + std::to_string(i) + ".jpg");
    for (size_t k = 0; k + 8 <= tail.size(); k += 8) {
      const uint64_t v = rng();
      std::memcpy(&tail[k], &v, 8);
    }
    std::ofstream out(files.back(), std::ios::binary);
    out.write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
    out.write(tail.data(), static_cast<std::streamsize>(tail.size() - jpeg.size()));
  }
  Engine svc(dir, "/usr/bin/convert", "/usr/bin/ffmpeg");
  const double first = svc.Import(media);
  Report("first import", svc.Progress());
  std::printf("  first import: %.2f s\n", first);
  const std::string listing = "find " + benchutil::Quote(media) + " -type f -print0";
  // The page cache holds the files for every side.
  ShellSeconds(listing + " | xargs -0 cat > /dev/null");
  double md5 = 1e9, look = 1e9, second = 1e9;
  for (int round = 0; round < 3; ++round) {
    md5 = std::min(md5, ShellSeconds(listing + " | xargs -0 md5sum > /dev/null"));
    look = std::min(look, ShellSeconds("find " + benchutil::Quote(media) + " -printf '%s %T@\\n' > /dev/null"));
    second = std::min(second, svc.Import(media));
  }
  Report("second import", svc.Progress());
  std::printf("  md5sum of the files:        %8.3f s\n", md5);
  std::printf("  find -printf '%%s %%T@':      %8.3f s\n", look);
  std::printf("  second import:              %8.3f s   = %.2f %% of md5sum (goal: at most 2 %%)\n", second,
              100.0 * second / md5);
}

void ManyFiles(const std::string& base, int count) {
  const std::string dir = base + "/many", media = dir + "/media";
  fs::create_directories(media);
  std::printf("== %d files of 1 KiB, 100 a folder\n", count);
  const std::vector<std::string> files = benchutil::MakeSmallFiles(media, count, 100);
  // The tree catalogued in one transaction, as an import would have made it
  // (an import of 100,000 new files waits for 100,000 commits), with no
  // store of looks yet: the first import seeds the store from the rows, as
  // after an upgrade, and reads nothing.
  benchutil::CatalogueTree(dir, media, files);
  Engine svc(dir, "/usr/bin/convert", "/usr/bin/ffmpeg");
  const double first = svc.Import(media);
  Report("first import", svc.Progress());
  std::printf("  first import (seeds the store, as after an upgrade): %.2f s\n", first);
  double second = 1e9;
  for (int round = 0; round < 3; ++round) second = std::min(second, svc.Import(media));
  Report("second import", svc.Progress());
  std::printf("  second import:              %8.3f s   (goal: at most 10 s)\n", second);

  // Where it goes, each part alone over the same tree.
  double t0 = Now();
  size_t seen = 0;
  platform::WalkTree(media, [&](const std::string&, const platform::WalkStatus*, const Error&) {
    ++seen;
    return platform::WalkControl::kContinue;
  });
  const double walk = Now() - t0;

  const std::vector<datalayer::RootPath> roots = svc.db().GetFileRootPaths();
  const int64_t rootId = roots.empty() ? 0 : roots.front().FileLoadPathId;
  t0 = Now();
  std::unordered_map<std::string, datalayer::LookRecord> rows;
  (void)svc.db().Looks().LoadRoot(rootId, &rows);
  const double load = Now() - t0;

  t0 = Now();
  platform::drive::FileSystemIds ids;
  std::vector<std::pair<std::string, const std::string*>> known;  // digest, path
  known.reserve(files.size());
  for (const std::string& f : files) {
    platform::fs::File file;
    platform::fs::FileStatus st;
    if (platform::fs::OpenFileBelow(media, f, &file) || platform::fs::StatOpen(file.fd(), f, &st)) continue;
    auto it = rows.find(f.substr(media.size()));
    if (it != rows.end() && datalayer::SameLook(it->second.look, datalayer::LookOf(st, ids)))
      known.emplace_back(it->second.FileMD5, &f);
  }
  const double looks = Now() - t0;

  t0 = Now();
  localfile::RunRows catalogued(&svc.db());
  catalogued.LoadRoot(rootId);
  const double rootRows = Now() - t0;

  t0 = Now();
  size_t fromRows = 0;
  for (const auto& [md5, path] : known) {
    datalayer::FileInfo rec;
    if (!catalogued.Find(md5, *path, &rec)) continue;
    ++fromRows;
    (void)util::FileIsExist(rec.FilePath);
  }
  const double lookups = Now() - t0;

  t0 = Now();
  for (const auto& [md5, path] : known) {
    datalayer::FileInfo rec;
    bool found = false;
    (void)svc.db().IsFileInfoExist(md5, &rec, &found);
    if (found) (void)util::FileIsExist(rec.FilePath);
  }
  const double oneByOne = Now() - t0;
  const double parts = 2 * walk + load + looks + rootRows + lookups;
  std::printf("  where it goes (each part alone):\n");
  std::printf("    one walk of the tree (%zu paths): %8.3f s (the import walks twice)\n", seen, walk);
  std::printf("    the store's rows of the root:     %8.3f s (%zu rows)\n", load, rows.size());
  std::printf("    the looks (open, status, match):  %8.3f s (%zu known)\n", looks, known.size());
  std::printf("    the catalogue's rows of the root: %8.3f s (%zu rows, one statement)\n", rootRows,
              catalogued.Size());
  std::printf("    catalogue lookups (digest, file): %8.3f s (%zu from the root's rows)\n", lookups, fromRows);
  std::printf("    sum: %.3f s; the rest of the import (counters, type lookups, progress): %.3f s\n", parts,
              second - parts);
  std::printf("    beside it, the lookups one statement a file: %8.3f s\n", oneByOne);
}

}  // namespace

int main(int argc, char** argv) {
  const int photos = argc > 1 ? std::atoi(argv[1]) : 400;
  const int many = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::string folder = argc > 3 ? argv[3] : "/tmp";
  if (!benchutil::EnoughFreeSpace(folder, static_cast<unsigned long long>(photos) * 7 + many / 100, 512)) return 1;
  const std::string base = folder + "/reimport_bench." + std::to_string(getpid());
  fs::create_directories(base);
  if (photos > 0) Photos(base, photos);
  if (many > 0) ManyFiles(base, many);
  fs::remove_all(base);
  return 0;
}
