// The thumbnail tools' own costs, each measured against a baseline of the
// same run, over a set of real-looking 12 MP photos (tests/support/PhotoRecipe.h):
//   1. one converter run on a 1 x 1 picture (the start-up alone) against one
//      run on a photo;
//   2. the PNG writing at each zlib level: write time (the run writing the
//      PNG less the same run writing nothing) and size, against the
//      converter's default;
//   3. tool runs at once x threads per run, over the same photos;
//   4. the quality of the thumbnails: PSNR of each against the one made with
//      the converter's former arguments (the full picture decoded).
//
//   thumb_tools_bench [photos, default 8] [folder, default /tmp]
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "localfile/picturehead.h"
#include "localfile/toolargs.h"
#include "platform/cpu/Capacity.h"
#include "platform/process/Spawn.h"
#include "support/BenchUtil.h"
#include "support/PhotoRecipe.h"

namespace fs = std::filesystem;

namespace {

using benchutil::Now;

const char* const kConvert = "/usr/bin/convert";


bool Run(const std::string& program, const std::vector<std::string>& args) {
  platform::ProgramResult r;
  return !platform::RunProgram(program, args, &r) && r.exited && r.exit_code == 0;
}

// The converter's standard output (its "-format" answers), through a file.
std::string Answer(const std::vector<std::string>& args, const std::string& scratch) {
  std::vector<std::string> a = args;
  a.push_back("info:" + scratch);
  (void)Run(kConvert, a);  // a failure leaves the file empty
  std::string text;
  if (FILE* f = std::fopen(scratch.c_str(), "r")) {
    char buf[256];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    text.assign(buf, n);
    std::fclose(f);
  }
  return text;
}

// Best of `rounds` wall times of `step`.
double Best(int rounds, const std::function<void()>& step) {
  double best = 1e30;
  for (int r = 0; r < rounds; ++r) {
    const double t0 = Now();
    step();
    best = std::min(best, Now() - t0);
  }
  return best;
}

// The arguments the thumbnail maker gives the converter for `photo` in the
// 512 x 384 box, with `threads`, the PNG level replaced by `level` (-1: the
// converter's default) and `output`.
std::vector<std::string> NewArgs(const std::string& photo, int threads, int level, const std::string& output) {
  localfile::PictureRun run;
  run.input = photo;
  run.output = output;
  run.boxWidth = 512;
  run.boxHeight = 384;
  run.head = localfile::ReadPictureHead(photo);
  run.threads = threads;
  std::vector<std::string> args = localfile::PictureArgs(run);
  const std::string define = "png:compression-level=" + std::to_string(localfile::kPngCompressionLevel);
  auto it = std::find(args.begin(), args.end(), define);
  if (it != args.end()) {
    if (level < 0) {
      args.erase(it - 1, it + 1);
    } else {
      *it = "png:compression-level=" + std::to_string(level);
    }
  }
  return args;
}

std::vector<std::string> OldArgs(const std::string& photo, const std::string& output) {
  return {photo, "-resize", "512x384", "+profile", "*", output};
}

double AllAtOnce(size_t count, int workers, const std::function<void(size_t)>& step) {
  std::atomic<size_t> next{0};
  const double t0 = Now();
  std::vector<std::thread> runs;
  for (int w = 0; w < workers; ++w)
    runs.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) step(i);
    });
  for (std::thread& t : runs) t.join();
  return Now() - t0;
}

uintmax_t SizeOf(const std::string& path) {
  std::error_code ec;
  const uintmax_t n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 8;
  const std::string base = argc > 2 ? argv[2] : "/tmp";
  if (count <= 0) {
    std::fprintf(stderr, "the number of photos must be at least 1\n");
    return 2;
  }
  if (!benchutil::EnoughFreeSpace(base, static_cast<unsigned long long>(count) * 12 + 256, 0)) return 1;
  std::string dir = base + "/thumb_tools_bench.XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  std::vector<std::string> photos;
  for (int i = 0; i < count; ++i) {
    const std::string p = dir + "/photo" + std::to_string(i) + ".jpg";
    if (!Run(kConvert, photorecipe::LikePhotoArgs(4000, 3000, i, p))) {
      std::fprintf(stderr, "cannot make the photos with %s\n", kConvert);
      fs::remove_all(dir);
      return 1;
    }
    photos.push_back(p);
  }
  const int cores = platform::cpu::UsableCores();
  std::printf("%d real-looking photos of 4000x3000, %d usable cores\n", count, cores);
  const std::string out = dir + "/out.png";

  // 1. Start-up.
  const std::string tiny = dir + "/tiny.jpg";
  (void)Run(kConvert, {"-size", "1x1", "xc:gray", tiny});  // a failure shows as a failed run below
  double tinyRun = Best(10, [&] { (void)Run(kConvert, NewArgs(tiny, 1, localfile::kPngCompressionLevel, out)); });
  double photoRun = Best(3, [&] { (void)Run(kConvert, NewArgs(photos[0], 1, localfile::kPngCompressionLevel, out)); });
  std::printf("converter start-up: 1x1 run %.1f ms, photo run %.1f ms (one thread): %.0f %% of a photo's time\n",
              1000 * tinyRun, 1000 * photoRun, 100 * tinyRun / photoRun);

  // 2. PNG levels: write time and size over every photo, against the default.
  std::vector<double> nothing(photos.size());
  for (size_t i = 0; i < photos.size(); ++i) {
    nothing[i] = Best(3, [&] { (void)Run(kConvert, NewArgs(photos[i], 1, -1, "null:")); });
  }
  double defaultWrite = 0;
  uintmax_t defaultSize = 0;
  std::printf("PNG level  write ms/photo  KB/photo  size / default\n");
  for (int level = -1; level <= 9; ++level) {
    double write = 0;
    uintmax_t size = 0;
    for (size_t i = 0; i < photos.size(); ++i) {
      write += Best(3, [&] { (void)Run(kConvert, NewArgs(photos[i], 1, level, out)); }) - nothing[i];
      size += SizeOf(out);
    }
    if (level < 0) {
      defaultWrite = write;
      defaultSize = size;
    }
    std::printf("  %-8s %12.1f %9.1f %10.3f%s\n", level < 0 ? "default" : std::to_string(level).c_str(),
                1000 * write / count, size / 1024.0 / count, static_cast<double>(size) / defaultSize,
                level == localfile::kPngCompressionLevel ? "  (chosen)" : "");
  }
  (void)defaultWrite;

  // 3. Runs at once x threads, over 6 times the photos.
  const size_t many = photos.size() * 6;
  std::printf("runs x threads over %zu photos (s):\n", many);
  struct Mix {
    int runs, threads;  // threads 0: the converter's own (every core)
  };
  std::vector<Mix> mixes;
  for (int n = cores; n >= 1; n /= 2) mixes.push_back({n, std::max(cores / n, 1)});
  mixes.push_back({cores, 0});
  if (cores >= 4) mixes.push_back({cores, 2});
  for (const Mix& m : mixes) {
    const double t = AllAtOnce(many, m.runs, [&](size_t i) {
      (void)Run(kConvert, NewArgs(photos[i % photos.size()], m.threads, localfile::kPngCompressionLevel,
                                  dir + "/mix" + std::to_string(i) + ".png"));
    });
    std::printf("  %2d x %-6s %8.3f\n", m.runs, m.threads == 0 ? "all" : std::to_string(m.threads).c_str(), t);
  }

  // 4. Quality against the former arguments.
  double lowest = 1e30;
  for (size_t i = 0; i < photos.size(); ++i) {
    const std::string was = dir + "/was.png", now = dir + "/now.png";
    (void)Run(kConvert, OldArgs(photos[i], was));
    (void)Run(kConvert, NewArgs(photos[i], 1, localfile::kPngCompressionLevel, now));
    const std::string psnr = Answer({was, now, "-metric", "PSNR", "-format", "%[distortion]", "-compare"},
                                    dir + "/psnr.txt");
    const double db = psnr.rfind("inf", 0) == 0 ? 1e9 : std::atof(psnr.c_str());
    lowest = std::min(lowest, db);
  }
  std::printf("PSNR against the former arguments: lowest %.2f dB (target: at least 35)\n", lowest);
  fs::remove_all(dir);
  return 0;
}
