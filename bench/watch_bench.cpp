// The folder watch against its goals, each with the real converter:
//
//   1. one photo copied into a watched folder, no import running: the time
//      from the end of the copy until the photo is catalogued and its
//      thumbnail made, four rounds, the last one made empty and written a
//      second later (goal: at most the settle time + 5 s);
//   2. many photos (default 1,000, 640x480) copied in at once as a folder:
//      the time from the start of the copy until all are catalogued with
//      their thumbnails, against the settle time + an import of the same
//      photos on a catalogue of its own, measured before and after in the
//      same run (goal: at most that);
//   3. a watched tree of many files (default 100,000 MP3s of 1 KiB, 100 a
//      folder), once its import and the watch's look at it are over: the CPU
//      time this process uses over a minute while nothing changes, read from
//      /proc/self/stat (goal: none to speak of), and the watches it holds
//      against the bound.
//
//   watch_bench [settle seconds, default 10] [photos, default 1000] [files, default 100000] [folder, default /tmp]
//
// A count of 0 leaves that part out. Everything it made is removed afterwards.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "localfile/folderwatch.h"
#include "platform/process/Spawn.h"
#include "support/BenchEngine.h"
#include "support/BenchUtil.h"
#include "util/md5.h"

namespace fs = std::filesystem;

namespace {

using benchutil::Engine;
using benchutil::Now;

constexpr double kGiveUpSeconds = 1800;  // a part that has not ended by then is reported as such

// This process's user + system CPU seconds, from /proc/self/stat.
double CpuSeconds() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  long long utime = 0, stime = 0;
  // After the name: state is field 3; utime and stime are fields 14 and 15.
  for (int i = 3; i <= 15 && fields >> f; ++i) {
    if (i == 14) utime = std::atoll(f.c_str());
    if (i == 15) stime = std::atoll(f.c_str());
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Waits for `done`, checking every 20 ms; the seconds waited, or a negative
// value when it gave up.
double WaitFor(const std::function<bool()>& done, double limit = kGiveUpSeconds) {
  const double t0 = Now();
  while (!done()) {
    if (Now() - t0 > limit) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return Now() - t0;
}

bool Catalogued(datalayer::VelmoraDB& db, const std::string& md5) {
  datalayer::FileInfo row;
  bool found = false;
  return !db.IsFileInfoExist(md5, &row, &found) && found;
}

// How many of `digests` have a thumbnail ("<digest>.png") below `thumbs`.
size_t ThumbsMade(const std::string& thumbs, const std::set<std::string>& digests) {
  size_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(thumbs, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    if (p.extension() == ".png" && digests.count(p.stem().string()) > 0) ++n;
  }
  return n;
}

size_t CataloguedOf(datalayer::VelmoraDB& db, const std::set<std::string>& digests) {
  size_t n = 0;
  for (const std::string& d : digests) n += Catalogued(db, d) ? 1 : 0;
  return n;
}

std::set<std::string> Digests(const std::vector<std::string>& files) {
  std::set<std::string> out;
  for (const std::string& f : files) out.insert(util::GetFileMD5Str(f));
  return out;
}

localfile::WatchOptions Options(double settle) {
  localfile::WatchOptions o;
  o.settle = std::chrono::milliseconds(static_cast<long long>(settle * 1000));
  return o;
}

// A watch over `engine`, started, and `media` imported so that it is watched;
// returns once the watch holds it and has nothing pending.
std::unique_ptr<localfile::FolderWatch> Watching(Engine& engine, const std::string& media, double settle) {
  auto watch = std::make_unique<localfile::FolderWatch>(engine.tp().SetUp(), Options(settle), nullptr);
  watch->Start();
  if (engine.Import(media) < 0) {
    std::fprintf(stderr, "the import of %s did not start\n", media.c_str());
    std::exit(1);
  }
  if (WaitFor([&] {
        const localfile::WatchStatus s = watch->Status();
        return s.folders == 1 && s.watches > 0 && s.pending == 0;
      }) < 0) {
    std::fprintf(stderr, "the watch did not take up %s\n", media.c_str());
    std::exit(1);
  }
  return watch;
}

bool Copy(const std::string& from, const std::string& to) {
  platform::ProgramResult r;
  return !platform::RunProgram("/bin/cp", {"-r", from, to}, &r) && r.exited && r.exit_code == 0;
}

void OnePhoto(const std::string& base, double settle) {
  std::printf("== one photo copied in, settle time %.1f s\n", settle);
  const std::string dir = base + "/one", stage = dir + "/stage", media = dir + "/media";
  fs::create_directories(media);
  const std::vector<std::string> photos = benchutil::MakePhotos(dir, stage, "800x600", 5, 1);
  if (photos.size() != 5) {
    std::fprintf(stderr, "cannot make the photos with /usr/bin/convert\n");
    std::exit(1);
  }
  fs::copy_file(photos[0], media + "/first.jpg");
  Engine engine(dir, "/usr/bin/convert", "/usr/bin/ffmpeg");
  auto watch = Watching(engine, media, settle);
  // The last round makes the file empty first and writes it a second later,
  // as a slow copy does: the settle time counts from the last write.
  for (size_t round = 1; round < photos.size(); ++round) {
    const std::string to = media + "/copied" + std::to_string(round) + ".jpg";
    const std::set<std::string> digest = Digests({photos[round]});
    if (round + 1 == photos.size()) {
      std::ofstream(to, std::ios::binary).flush();
      std::this_thread::sleep_for(std::chrono::seconds(1));
      fs::copy_file(photos[round], to, fs::copy_options::overwrite_existing);
    } else {
      fs::copy_file(photos[round], to);
    }
    const double took =
        WaitFor([&] { return Catalogued(engine.db(), *digest.begin()) && ThumbsMade(engine.thumbs(), digest) == 1; });
    if (took < 0) {
      std::printf("  round %zu: not catalogued after %.0f s\n", round, kGiveUpSeconds);
      continue;
    }
    std::printf("  round %zu: catalogued with its thumbnail %.2f s after the copy = settle + %.2f s (goal: settle + "
                "at most 5 s)\n",
                round, took, took - settle);
  }
  watch->Stop();
}

void ManyPhotos(const std::string& base, double settle, int count) {
  std::printf("== %d photos copied in at once, settle time %.1f s\n", count, settle);
  const std::string dir = base + "/many", stage = dir + "/stage/batch", media = dir + "/media";
  fs::create_directories(media);
  const std::vector<std::string> photos = benchutil::MakePhotos(dir, stage, "640x480", count, 10);
  if (photos.size() != static_cast<size_t>(count)) {
    std::fprintf(stderr, "cannot make the photos with /usr/bin/convert\n");
    std::exit(1);
  }
  const std::set<std::string> digests = Digests(photos);

  // The baseline: an import of the same photos where they lie, on a
  // catalogue of its own, once before the watch's turn and once after it,
  // so that a machine getting slower or faster meanwhile shows.
  auto importAlone = [&](const char* when, int round) {
    Engine alone(dir + "/alone" + std::to_string(round), "/usr/bin/convert", "/usr/bin/ffmpeg");
    const double took = alone.Import(stage);
    std::printf("  an import of them %s (%lld files): %8.2f s\n", when, static_cast<long long>(alone.Imported()), took);
    return took;
  };
  const double before = importAlone("before", 1);
  fs::copy_file(photos[0], media + "/first.jpg");
  Engine engine(dir, "/usr/bin/convert", "/usr/bin/ffmpeg");
  auto watch = Watching(engine, media, settle);
  const double t0 = Now();
  if (!Copy(stage, media + "/batch")) {
    std::fprintf(stderr, "cp -r %s failed\n", stage.c_str());
    std::exit(1);
  }
  const double copied = Now() - t0;
  // Looked at cheaply while the watch works (its count of files taken up,
  // then the thumbnail folder every 100 ms), so that the looking does not
  // slow what is measured; the rows are checked once at the end.
  double rows = -1;
  const int64_t caughtBefore = watch->Status().caught;
  const double all = WaitFor([&] {
    if (rows < 0 && watch->Status().caught - caughtBefore >= static_cast<int64_t>(digests.size())) rows = Now() - t0;
    if (rows < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    return ThumbsMade(engine.thumbs(), digests) == digests.size();
  });
  const size_t inCatalogue = CataloguedOf(engine.db(), digests);
  std::printf("  the copy (cp -r):                    %8.2f s\n", copied);
  if (all < 0) {
    std::printf("  not all catalogued after %.0f s: %zu of %zu\n", kGiveUpSeconds, CataloguedOf(engine.db(), digests),
                digests.size());
  } else {
    std::printf("  all taken up:                        %8.2f s after the copy's start (%zu of %zu in the catalogue)\n",
                rows, inCatalogue, digests.size());
    std::printf("  all with thumbnails:                 %8.2f s after the copy's start\n", copied + all);
  }
  const localfile::WatchStatus s = watch->Status();
  std::printf("  the watch: %lld files caught, %lld pending\n", static_cast<long long>(s.caught),
              static_cast<long long>(s.pending));
  watch->Stop();
  const double after = importAlone("after ", 2);
  if (all >= 0) {
    const double import = (before + after) / 2, took = copied + all;
    std::printf("  settle + the import (mean of both):  %8.2f s; watch / (settle + import) = %.2f (goal: at most 1)\n",
                settle + import, took / (settle + import));
  }
}

void IdleTree(const std::string& base, double settle, int count) {
  std::printf("== a watched tree of %d files, 100 a folder, while nothing changes\n", count);
  const std::string dir = base + "/tree", media = dir + "/media";
  fs::create_directories(media);
  const std::vector<std::string> files = benchutil::MakeSmallFiles(media, count, 100);
  benchutil::CatalogueTree(dir, media, files);
  Engine engine(dir, "/usr/bin/convert", "/usr/bin/ffmpeg");
  const double cpu0 = CpuSeconds(), t0 = Now();
  auto watch = Watching(engine, media, settle);
  const int64_t folders = (count + 99) / 100 + 1;
  if (WaitFor([&] { return watch->Status().watches >= folders; }) < 0) {
    std::printf("  the watch holds %lld watches, not the tree's %lld folders\n",
                static_cast<long long>(watch->Status().watches), static_cast<long long>(folders));
  }
  // The watch's own look at the tree ends when a few quiet seconds cost no CPU.
  double quiet = 0;
  const double looked = WaitFor([&] {
    const double c = CpuSeconds();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    quiet = CpuSeconds() - c;
    return quiet < 0.02;
  }, 600);
  std::printf("  import, watches and the watch's look: %.1f s, %.2f s of CPU%s\n", Now() - t0, CpuSeconds() - cpu0,
              looked < 0 ? " (never quiet for 2 s)" : "");
  const double c = CpuSeconds(), w0 = Now();
  std::this_thread::sleep_for(std::chrono::seconds(60));
  const double used = CpuSeconds() - c, wall = Now() - w0;
  const localfile::WatchStatus s = watch->Status();
  std::printf("  CPU while nothing changes: %.3f s in %.1f s = %.4f %% of one core (goal: none to speak of)\n", used,
              wall, 100.0 * used / wall);
  std::printf("  watches: %lld for %lld folders, bound %lld (half of fs.inotify.max_user_watches)\n",
              static_cast<long long>(s.watches), static_cast<long long>(folders), static_cast<long long>(s.bound));
  std::printf("  fallbacks: %zu\n", s.fallbacks.size());
  watch->Stop();
}

}  // namespace

int main(int argc, char** argv) {
  const double settle = argc > 1 ? std::atof(argv[1]) : 10;
  const int photos = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int files = argc > 3 ? std::atoi(argv[3]) : 100000;
  const std::string folder = argc > 4 ? argv[4] : "/tmp";
  if (settle <= 0) {
    std::fprintf(stderr, "the settle time is a number of seconds above 0\n");
    return 2;
  }
  // Photos of about 100 KiB three times over (the copy, the staged one, the
  // thumbnails), and 4 KiB blocks for each small file.
  if (!benchutil::EnoughFreeSpace(folder, static_cast<unsigned long long>(photos) * 3 / 10 + files / 200 + 10, 512))
    return 1;
  const std::string base = folder + "/watch_bench." + std::to_string(getpid());
  fs::create_directories(base);
  OnePhoto(base, settle);
  if (photos > 0) ManyPhotos(base, settle, photos);
  if (files > 0) IdleTree(base, settle, files);
  fs::remove_all(base);
  return 0;
}
