// Imports a generated tree of photos twice in one run and prints:
//   1. the engine with a converter that exits at once, against `md5sum` over
//      the same tree: the ratio shows the engine's own cost per file;
//   2. the engine with the real converter: files per second, and the share
//      of the time spent in the tools.
//
//   import_bench [photos, default 500] [folder, default /tmp]
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "datalayer/database.h"
#include "datalayer/newcatalogue.h"
#include "datalayer/passphrase.h"
#include "localfile/fileprocess.h"
#include "platform/process/Spawn.h"
#include "process/SvcConf.h"
#include "support/BenchUtil.h"

namespace fs = std::filesystem;

namespace {

using benchutil::Seconds;

bool Run(const std::string& program, const std::vector<std::string>& args) {
  platform::ProgramResult r;
  return !platform::RunProgram(program, args, &r) && r.exited && r.exit_code == 0;
}

std::string ExeDir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  return fs::path(buf).parent_path().string();
}

// One catalogue, settings and engine; Import runs the tree once and returns
// the seconds it took, or a negative value on failure.
class Importer {
 public:
  Importer(const std::string& dir, const std::string& convert, const std::string& ffmpeg) {
    fs::create_directories(dir + "/dat");
    Error err = datalayer::CreateCatalogue(dir + "/dat/file.dat", datalayer::DefaultPassphrase());
    if (!err) {
      db_.SetKeyBase(dir);
      err = db_.Init(dir + "/dat/file.dat");
    }
    if (err) {
      std::fprintf(stderr, "catalogue: %s\n", err.message().c_str());
      return;
    }
    conf_.SetThumbRootPath(dir + "/thumbs");
    tp_.Init(convert, ffmpeg, conf_, db_);
    tp_.ExivDll.Init(ExeDir() + "/../libexiv");
    tp_.AppCurPath = dir;
    ok_ = true;
  }

  double Import(const std::string& media) {
    if (!ok_) return -1;
    auto t0 = std::chrono::steady_clock::now();
    if (tp_.StartLoadFiles(1, media, "")) return -1;
    while (tp_.IsStartLoadFiles()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Seconds(t0);
  }

  int64_t Imported() const { return tp_.GetProgress().ProcMediaFiles; }

 private:
  bool ok_ = false;
  datalayer::VelmoraDB db_;
  process::SvcConf conf_;
  localfile::ThumbProcess tp_;
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 500;
  const std::string base = argc > 2 ? argv[2] : "/tmp";
  if (count <= 0) {
    std::fprintf(stderr, "the number of photos must be at least 1\n");
    return 2;
  }
  // About 60 KiB per photo and as much again for thumbnails, with room to spare.
  const unsigned long long need_mib = static_cast<unsigned long long>(count) * 200 / 1024 + 256;
  if (!benchutil::EnoughFreeSpace(base, need_mib, 0)) return 1;

  std::string tmpl = base + "/import_bench.XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  const std::string media = dir + "/media";
  int rc = 0;

  // One 640x480 photo with a capture time; each copy gets its own trailing
  // bytes so every file has its own digest. Ten folders of photos.
  const std::string seed = dir + "/seed.jpg";
  if (!Run("/usr/bin/convert", {"-size", "640x480", "plasma:fractal", seed})) {
    std::fprintf(stderr, "cannot make the seed photo with /usr/bin/convert\n");
    fs::remove_all(dir);
    return 1;
  }
  Run("/usr/bin/exiv2", {"-Mset Exif.Photo.DateTimeOriginal 2018:04:04 09:05:00", seed});
  std::ifstream in(seed, std::ios::binary);
  const std::string photo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    const std::string folder = media + "/" + std::to_string(i % 10);
    fs::create_directories(folder);
    const std::string path = folder + "/IMG_" + std::to_string(i) + ".jpg";
    std::ofstream out(path, std::ios::binary);
    out << photo << "bench" << i;
    files.push_back(path);
  }
  std::printf("tree: %s, %d photos of %zu bytes\n", media.c_str(), count, photo.size());

  // Warm the page cache, then the baseline.
  Run("/usr/bin/md5sum", files);
  auto t0 = std::chrono::steady_clock::now();
  Run("/usr/bin/md5sum", files);
  const double t_md5sum = Seconds(t0);

  Importer quick(dir + "/quick", "/bin/true", "/bin/true");
  const double t_quick = quick.Import(media);
  Importer real(dir + "/real", "/usr/bin/convert", "/usr/bin/ffmpeg");
  const double t_real = real.Import(media);

  if (t_quick < 0 || t_real < 0 || quick.Imported() != count || real.Imported() != count) {
    std::fprintf(stderr, "an import failed (imported %lld and %lld of %d)\n",
                 static_cast<long long>(quick.Imported()), static_cast<long long>(real.Imported()),
                 count);
    rc = 1;
  } else {
    std::printf("md5sum over the tree:            %8.3f s\n", t_md5sum);
    std::printf("import, converter exits at once: %8.3f s  (%.2f ms per file)\n", t_quick,
                1000 * t_quick / count);
    std::printf("ratio import / md5sum:           %8.2f\n", t_quick / t_md5sum);
    std::printf("engine's own cost per file:      %8.2f ms\n",
                1000 * (t_quick - t_md5sum) / count);
    std::printf("import, real converter:          %8.3f s  (%.1f files per second)\n", t_real,
                count / t_real);
    std::printf("share of time in the tools:      %7.1f %%\n",
                100 * (t_real - t_quick) / t_real);
  }
  fs::remove_all(dir);
  return rc;
}
