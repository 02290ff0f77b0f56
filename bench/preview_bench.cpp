// The gallery's preview of a 12 MP HEIC (a real-looking photo,
// tests/support/PhotoRecipe.h, stored turned with a rotation box as phones
// store it):
//   - the first view: the preview made by the gallery's maker as a view
//     makes it (a job on the tool pool, the converter at a lower priority
//     with the preview's arguments and limits, written under a temporary
//     name and renamed into the cache), against the bare converter making
//     the same JPEG ("-resize 2048x2048>" alone), the least it can cost,
//     and the same bare run at the tools' priority (on a busy machine most
//     of the gap);
//   - the cached view: the cache's lookup, the check that the preview is
//     whole and reading all of its bytes (what the answer sends), against
//     the first view.
// Each figure is the best of its rounds.
//
//   preview_bench [rounds, default 3] [folder, default /tmp]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "localfile/importsetup.h"
#include "localfile/toolpool.h"
#include "platform/fs/File.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Spawn.h"
#include "support/BenchUtil.h"
#include "support/MediaFixtures.h"
#include "support/PhotoRecipe.h"
#include "webgallery/PreviewAnswer.h"
#include "webgallery/PreviewCache.h"
#include "webgallery/PreviewMaker.h"

namespace fs = std::filesystem;

namespace {

const char* const kConvert = "/usr/bin/convert";

// `background`: at the priority the service gives its tools (nice 10, idle I/O).
bool Run(const std::vector<std::string>& args, bool background = false) {
  platform::ProgramOptions options;
  options.background = background;
  platform::ProgramResult r;
  return !platform::RunProgramWith(options, kConvert, args, &r) && r.exited && r.exit_code == 0;
}

std::string Digest(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%032X", n);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string base = argc > 2 ? argv[2] : "/tmp";
  if (!benchutil::EnoughFreeSpace(base, 200, 100)) return 1;
  const std::string dir = base + "/preview_bench." + std::to_string(getpid());
  fs::create_directories(dir);
  std::printf("making a 12 MP HEIC (4000 x 3000, stored turned with a rotation box)...\n");
  std::fflush(stdout);
  if (!Run(photorecipe::LikePhotoArgs(4000, 3000, 7, dir + "/photo.jpg")) ||
      !Run({dir + "/photo.jpg", "-rotate", "90", dir + "/stored.png"}) ||
      !testutil::MakeHeicWithRotation(dir + "/stored.png", dir + "/photo.heic", 1)) {
    std::fprintf(stderr, "the photo could not be made\n");
    return 1;
  }
  platform::fs::FileStatus st;
  benchutil::Check(platform::fs::Stat(dir + "/photo.heic", &st), "stat the HEIC");
  std::printf("HEIC: %.1f MiB\n", st.size / 1048576.0);

  const double bare = benchutil::Best(rounds, [&] {
    if (!Run({dir + "/photo.heic", "-resize", "2048x2048>", dir + "/bare.jpg"})) std::exit(1);
  });
  const double niced = benchutil::Best(rounds, [&] {
    if (!Run({dir + "/photo.heic", "-resize", "2048x2048>", dir + "/bare.jpg"}, true)) std::exit(1);
  });

  webgallery::PreviewCache cache(dir + "/previews", 2ull << 30);
  benchutil::Check(cache.Open(), "open the cache");
  webgallery::PreviewMaker maker(&cache);
  localfile::ImportSetUp tools;
  tools.TObj.Init(kConvert, "/usr/bin/ffmpeg");
  tools.Tools = std::make_shared<localfile::ToolPool>(1);
  tools.TObj.Cancel = tools.Tools->CancelFlag();
  int serial = 0;
  const double first = benchutil::Best(rounds, [&] {
    auto file = std::make_shared<platform::fs::File>();
    benchutil::Check(platform::fs::File::OpenForReading(dir + "/photo.heic", file.get()), "open the HEIC");
    std::string why;
    const auto outcome = maker.Make({Digest(++serial), webgallery::PreviewWay::kConverterAsStored, file}, tools, &why);
    if (outcome != webgallery::PreviewMaker::Outcome::kMade) {
      std::fprintf(stderr, "no preview: %s\n", why.c_str());
      std::exit(1);
    }
  });
  const std::string made = cache.PathOf(Digest(serial));
  benchutil::Check(platform::fs::Stat(made, &st), "stat the preview");
  std::printf("preview: %.0f KiB\n", st.size / 1024.0);

  uint64_t sent = 0;
  const double cached = benchutil::Best(rounds * 20, [&] {
    if (!cache.Use(Digest(serial)) || !webgallery::PreviewIsWhole(made)) std::exit(1);
    Error err = platform::fs::ReadFileChunks(made, [&](const char*, size_t n) { sent += n; });
    benchutil::Check(err, "read the preview");
  });

  std::printf("\n%-46s %10s %8s\n", "12 MP HEIC", "time", "ratio");
  std::printf("%-46s %8.3f s %8s\n", "bare converter, -resize 2048x2048> (baseline)", bare, "1.00");
  std::printf("%-46s %8.3f s %7.2fx\n", "the same at nice 10, idle I/O", niced, niced / bare);
  std::printf("%-46s %8.3f s %7.2fx\n", "first view: the preview made", first, first / bare);
  std::printf("%-46s %7.3f ms %8.1ex\n", "cached view: lookup, check, read", cached * 1000, cached / bare);
  std::printf("%-46s %9.0fx\n", "first view / cached view", first / cached);
  tools.Tools->Shutdown();
  fs::remove_all(dir);
  return 0;
}
