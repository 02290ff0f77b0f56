// Imports a generated tree of photos and prints:
//   1. where the time of one new photo goes, per file: the part of the work
//      that no engine can avoid (hashing the tree with `md5sum`, one start of
//      the no-op converter, and each catalogue statement and the commit that
//      a new file needs, through the SQL layer), and each of the engine's own
//      steps timed alone over the same tree (walks, file type and status,
//      digest, metadata, digest lookup, the catalogue insert, the tool start
//      through the thumbnail maker, the report items of a duplicate);
//   2. the engine with a converter that exits at once against that
//      unavoidable part, both measured in turns in the same run, folder by
//      folder, best of five rounds for each folder on each side: the ratio
//      engine / unavoidable (target: at most 1.3);
//   3. the engine with the real converter: files per second, and the share
//      of the time spent in the tools.
//
//   import_bench [photos, default 500] [folder, default /tmp]
//
// With --real it measures the engine with the real converter instead, over
// photos of 12 MP, with its own pool and with one tool at a time, against
// three bounds measured in the same run: sequential (each photo hashed, then
// converted, one after the other), parallel (every photo hashed, then
// converted by as many runs at once as the engine's tool pool has) and
// vipsthumbnail (the same, with vipsthumbnail in place of the converter):
//
//   import_bench --real [photos, default 60] [folder, default /tmp]
//
// With --stop it measures a stop: an import whose converter hangs, its tool
// pool full and its queue at the bound, stopped through StopLoadFiles. It
// prints the time from the stop to the engine reading not running, and how
// many tools started after the stop or were still alive once the stop
// returned. The converter's time limit (default 10 s) bounds the wait of an
// engine that lets its tools run out:
//
//   import_bench --stop [limit seconds, default 10] [folder, default /tmp]
//
// With --videos it measures what reading a new video's capture time costs:
// clips of 1280x720 with a container creation time, each probed through the
// engine's reader (the video tool's probe on the open file) and each
// thumbnailed by the engine's maker, per video, best of three rounds; and
// the import of the clips with the probe against the same import without
// it, each on a new catalogue, in turns:
//
//   import_bench --videos [clips, default 40] [folder, default /tmp]
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "datalayer/database.h"
#include "datalayer/newcatalogue.h"
#include "datalayer/passphrase.h"
#include "localfile/capture.h"
#include "localfile/dfile.h"
#include "localfile/fileprocess.h"
#include "localfile/toolpool.h"
#include "platform/cpu/Capacity.h"
#include "platform/fs/File.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Spawn.h"
#include "platform/sql/DB.h"
#include "platform/walk/Walk.h"
#include "process/SvcConf.h"
#include "support/BenchEngine.h"
#include "support/BenchUtil.h"
#include "util/md5.h"

namespace fs = std::filesystem;

namespace {

using benchutil::Check;
using benchutil::Engine;
using benchutil::LibexivDir;
using benchutil::MakePhotos;
using benchutil::NewCatalogue;
using benchutil::Now;
using benchutil::Seconds;

const char* const kVipsThumbnail = "/usr/bin/vipsthumbnail";

bool Run(const std::string& program, const std::vector<std::string>& args) {
  platform::ProgramResult r;
  return !platform::RunProgram(program, args, &r) && r.exited && r.exit_code == 0;
}

// Seconds per file of `step` run once for every file.
double PerFile(const std::vector<std::string>& files,
               const std::function<void(size_t i, const std::string& path)>& step) {
  const double t0 = Now();
  for (size_t i = 0; i < files.size(); ++i) step(i, files[i]);
  return (Now() - t0) / static_cast<double>(files.size());
}

// The part of an import that no engine can avoid, beyond hashing the tree:
// per file one start of the no-op converter with the engine's arguments, and
// the rows a new file adds, written through the SQL layer statement by
// statement as the catalogue writes them, in one transaction per file, on a
// catalogue of its own. Each member is seconds summed over the files added.
struct Unavoidable {
  double tool = 0, begin = 0, media = 0, detail = 0, link = 0, commit = 0;
  double Total() const { return tool + begin + media + detail + link + commit; }
};

class UnavoidableWork {
 public:
  UnavoidableWork(const std::string& dir, const std::string& mediaRoot)
      : dir_(dir), mediaRoot_(mediaRoot) {
    sql::ConnOptions opts;
    opts.path = NewCatalogue(dir);
    opts.passphrase = datalayer::DefaultPassphrase();
    Check(sql::DB::Open(opts, &db_), "open");
    Check(db_->Exec("INSERT INTO FileLoadPath(ImportTime, FileRPID, RFilePath, RThumbnailPath, "
                    "FilePath, ThumbnailPath) VALUES ('2018-04-04 09:05:00', 0, ?, ?, '', '')",
                    {mediaRoot, dir + "/thumbs"}),
          "root path");
  }

  // Does the work for one file.
  void Add(const std::string& file, const std::string& digest) {
    const std::string rel = file.substr(mediaRoot_.size());
    const std::string name = rel.substr(rel.rfind('/') + 1);
    const std::string thumb = rel.substr(0, rel.rfind('/') + 1) + digest + ".png";
    double t = Now();
    Run("/bin/true", {file, "-resize", "512x384", "+profile", "*", dir_ + "/thumbs" + thumb});
    lap(&u_.tool, &t);
    std::unique_ptr<sql::Tx> tx;
    Check(db_->Begin(true, &tx), "begin");
    lap(&u_.begin, &t);
    std::unique_ptr<sql::Stmt> st;
    sql::ExecResult media, detail;
    Check(tx->Prepare("INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, FileSource, "
                      "ImportTime, CreateTime, ModifyTime, FileState, FileSize, FileMD5, FilePath, "
                      "Isinvalid, Lat, Long, CrtlLevel, ThumbnailPath, Sketch, FileDetail) VALUES "
                      "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                      &st),
          "prepare");
    Check(st->Exec({2, 1, name, 0, "2018-04-04 09:05:00", "2018-04-04 09:05:00",
                    "2018-04-04 09:05:00", 0, 61234, digest, rel, 0, 0, 0, 0, thumb, "", ""},
                   &media),
          "media");
    st.reset();
    lap(&u_.media, &t);
    Check(tx->Prepare("INSERT INTO FileDetail(FileId,CreateTime, ModifyTime, Title, Sketch, "
                      "FileDetail) VALUES (?,?,?,?,?,?)",
                      &st),
          "prepare");
    Check(st->Exec({media.last_insert_id, "20180404090500", "20180404090500", "", "", ""},
                   &detail),
          "detail");
    st.reset();
    lap(&u_.detail, &t);
    Check(tx->Prepare("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", &st),
          "prepare");
    Check(st->Exec({media.last_insert_id, detail.last_insert_id}), "link");
    st.reset();
    lap(&u_.link, &t);
    Check(tx->Commit(), "commit");
    lap(&u_.commit, &t);
  }

  // The sums since the last call, which restarts them.
  Unavoidable Take() {
    Unavoidable u = u_;
    u_ = Unavoidable();
    return u;
  }

 private:
  static void lap(double* into, double* since) {
    const double now = Now();
    *into += now - *since;
    *since = now;
  }

  std::string dir_, mediaRoot_;
  std::unique_ptr<sql::DB> db_;
  Unavoidable u_;
};

// The engine's own steps for a new photo, each timed alone over the tree.
// Each member is seconds per file.
struct EngineSteps {
  double walk = 0, typeAndStatus = 0, digest = 0, metadata = 0, lookup = 0, insert = 0,
         thumbnail = 0, report = 0;
};

// The faster of each step.
EngineSteps BestOf(const EngineSteps& a, const EngineSteps& b) {
  EngineSteps s;
  s.walk = std::min(a.walk, b.walk);
  s.typeAndStatus = std::min(a.typeAndStatus, b.typeAndStatus);
  s.digest = std::min(a.digest, b.digest);
  s.metadata = std::min(a.metadata, b.metadata);
  s.lookup = std::min(a.lookup, b.lookup);
  s.insert = std::min(a.insert, b.insert);
  s.thumbnail = std::min(a.thumbnail, b.thumbnail);
  s.report = std::min(a.report, b.report);
  return s;
}

EngineSteps TimeEngineSteps(const std::string& dir, const std::string& mediaRoot,
                            const std::vector<std::string>& files,
                            std::vector<std::string>* digests) {
  EngineSteps s;
  const double n = static_cast<double>(files.size());
  // Both passes of a run walk the tree.
  const double t0 = Now();
  for (int pass = 0; pass < 2; ++pass)
    platform::WalkTree(mediaRoot, [](const std::string&, const platform::WalkStatus*,
                                     const Error&) { return platform::WalkControl::kContinue; });
  s.walk = (Now() - t0) / n;

  Engine calls(dir, "/bin/true", "/bin/true");
  datalayer::VelmoraDB& db = calls.db();
  int64_t rootId = 0;
  Check(db.SaveFileRootPath(mediaRoot, dir + "/thumbs", &rootId), "root path");
  s.typeAndStatus = PerFile(files, [&](size_t, const std::string& p) {
    datalayer::FileTypeMatch t;
    (void)db.GetFileType(p, &t);  // every bench file is a photo
    platform::fs::FileStatus st;
    (void)platform::fs::Stat(p, &st);  // and exists
  });
  s.digest = PerFile(files, [&](size_t i, const std::string& p) {
    (*digests)[i] = util::GetFileMD5Str(p);
  });
  localfile::Exiv2Dll exiv;
  exiv.Init(LibexivDir());
  s.metadata = PerFile(files, [&](size_t, const std::string& p) {
    std::string date;
    int32_t v, la, lo;
    int64_t w, h, o;
    // A bench photo always reads; the outcome changes no timing.
    (void)exiv.OpenImage(p);
    (void)exiv.GetImagePhotoDateTime(&date);
    (void)exiv.GetImageLocation(&v, &la, &lo);
    (void)exiv.GetImageSize(&w, &h, &o);
  });
  s.lookup = PerFile(files, [&](size_t i, const std::string&) {
    datalayer::FileInfo rec;
    bool found = false;
    (void)db.IsFileInfoExist((*digests)[i], &rec, &found);  // a failure changes no timing
  });
  s.insert = PerFile(files, [&](size_t i, const std::string& p) {
    int64_t id = 0;
    const std::string rel = p.substr(mediaRoot.size());
    const size_t nameAt = rel.rfind('/') + 1;
    datalayer::MediaFileRecord rec = benchutil::SamplePhoto(rel.substr(nameAt), (*digests)[i]);
    rec.RootPathId = rootId;
    rec.FilePath = rel;
    rec.ThumbnailPath = rel.substr(0, nameAt) + (*digests)[i] + ".png";
    rec.CreateTime = rec.ModifyTime = "2018-04-04 09:05:00";
    rec.FileSize = 61234;
    Check(db.InsertFileInfo(rec, &id), "insert");
  });
  localfile::ThumbObject maker;
  maker.Init("/bin/true", "/bin/true");
  s.thumbnail = PerFile(files, [&](size_t i, const std::string& p) {
    const std::string rel = p.substr(mediaRoot.size());
    (void)maker.ThumbnailEx(datalayer::ThumbKind::kImage, p, 512, 384, 1,  // the no-op converter starts; nothing to check
                            dir + "/thumbs" + rel.substr(0, rel.rfind('/') + 1) + (*digests)[i] +
                                ".png");
  });
  // A duplicate adds two items to the run's report; a new file adds none.
  localfile::duplicateFile report;
  s.report = PerFile(files, [&](size_t i, const std::string& p) {
    report.UpdateFileItem((*digests)[i], {"a.jpg", datalayer::FileAttr::kImage, "/elsewhere/a.jpg", "ok"});
    report.UpdateFileItem((*digests)[i], {p.substr(p.rfind('/') + 1), datalayer::FileAttr::kImage, p, "no"});
  });
  return s;
}

constexpr int kFolders = 10;

// A new folder below `base` once `needMib` MiB are free there; false (told
// on the error output) otherwise.
bool NewBenchFolder(const std::string& base, unsigned long long needMib, std::string* dir) {
  if (!benchutil::EnoughFreeSpace(base, needMib, 0)) return false;
  std::string tmpl = base + "/import_bench.XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return false;
  }
  *dir = tmpl;
  return true;
}

// Runs `convert(i)` for every photo index, `workers` at once; returns the
// seconds it took.
double AllAtOnce(size_t count, int workers, const std::function<void(size_t)>& convert) {
  std::atomic<size_t> next{0};
  const double t0 = Now();
  std::vector<std::thread> runs;
  for (int w = 0; w < workers; ++w) {
    runs.emplace_back([&] {
      for (size_t i = next++; i < count; i = next++) convert(i);
    });
  }
  for (std::thread& t : runs) t.join();
  return Now() - t0;
}

// Converts `files` into `thumbs` through `maker`, `workers` runs at once;
// returns the seconds it took.
double ConvertAll(const localfile::ThumbObject& engineMaker, const std::vector<std::string>& files,
                  const std::string& thumbs, int workers) {
  localfile::ThumbObject maker = engineMaker;
  return AllAtOnce(files.size(), workers, [&](size_t i) {
    (void)maker.ThumbnailEx(datalayer::ThumbKind::kImage, files[i], 512, 384, 1,  // timed, not checked
                            thumbs + "/" + std::to_string(i) + ".png");
  });
}

// The same with vipsthumbnail, the thumbnailer of the best-known peers, each
// run kept to one thread when several go at once (as the engine keeps its
// converter runs).
double VipsAll(const std::vector<std::string>& files, const std::string& thumbs, int workers) {
  const std::string concurrency = "--vips-concurrency=" + std::to_string(workers > 1 ? 1 : 0);
  return AllAtOnce(files.size(), workers, [&](size_t i) {
    (void)Run(kVipsThumbnail, {concurrency, "-s", "512x384", files[i], "-o",  // timed, not checked
                               thumbs + "/" + std::to_string(i) + ".png"});
  });
}

int RealConverterMode(int count, const std::string& base) {
  if (access(kVipsThumbnail, X_OK) != 0) {
    std::fprintf(stderr, "%s is missing (scripts/install-deps.sh installs libvips-tools)\n", kVipsThumbnail);
    return 1;
  }
  // About 5 MiB per photo, with room to spare.
  const unsigned long long need_mib = static_cast<unsigned long long>(count) * 8 + 512;
  std::string dir;
  if (!NewBenchFolder(base, need_mib, &dir)) return 1;
  const std::string media = dir + "/media";
  const std::vector<std::string> files = MakePhotos(dir, media, "4000x3000", count, kFolders);
  if (files.empty()) {
    std::fprintf(stderr, "cannot make the photos with /usr/bin/convert\n");
    fs::remove_all(dir);
    return 1;
  }
  Run("/usr/bin/md5sum", files);  // warm the page cache

  // The engine's pool size, chosen as at start-up.
  const int workers = localfile::ChooseToolWorkers(0, platform::cpu::UsableCores(),
                                                   platform::cpu::AvailableMemory(), localfile::kToolRunBytes);
  int rc = 0;
  double best_seq = 1e30, best_par = 1e30, best_vips = 1e30, best_import = 1e30, best_one = 1e30, best_hash = 1e30;
  constexpr int kRounds = 2;
  auto import = [&](const std::string& where, int n, double* best) {
    Engine real(where, "/usr/bin/convert", "/usr/bin/ffmpeg", n);
    const double t = real.Import(media);
    if (t < 0 || real.Imported() != count) {
      std::fprintf(stderr, "the import with the real converter failed (%lld of %d)\n",
                   static_cast<long long>(real.Imported()), count);
      rc = 1;
    }
    *best = std::min(*best, t);
  };
  for (int r = 0; r < kRounds && rc == 0; ++r) {
    const std::string round = dir + "/r" + std::to_string(r);
    // Sequential bound: each photo hashed, then converted by the maker of an
    // engine with one tool at a time.
    fs::create_directories(round + "/seq");
    Engine one(round + "/maker1", "/usr/bin/convert", "/usr/bin/ffmpeg", 1);
    localfile::ThumbObject maker = one.Maker();
    double t0 = Now();
    for (size_t i = 0; i < files.size(); ++i) {
      (void)util::GetFileMD5Str(files[i]);
      (void)maker.ThumbnailEx(datalayer::ThumbKind::kImage, files[i], 512, 384, 1,  // timed, not checked
                              round + "/seq/" + std::to_string(i) + ".png");
    }
    best_seq = std::min(best_seq, Now() - t0);
    // Parallel bound: every photo hashed, then `workers` converter runs at
    // once through the maker of an engine with that pool.
    fs::create_directories(round + "/par");
    t0 = Now();
    for (const std::string& f : files) (void)util::GetFileMD5Str(f);
    const double hash = Now() - t0;
    best_hash = std::min(best_hash, hash);
    Engine pooled(round + "/maker", "/usr/bin/convert", "/usr/bin/ffmpeg");
    best_par = std::min(best_par, hash + ConvertAll(pooled.Maker(), files, round + "/par", workers));
    // The limit: every photo hashed, then vipsthumbnail, `workers` at once.
    fs::create_directories(round + "/vips");
    best_vips = std::min(best_vips, hash + VipsAll(files, round + "/vips", workers));
    // The engine, with its own pool and with one tool at a time.
    import(round + "/engine", 0, &best_import);
    if (rc == 0) import(round + "/engine1", 1, &best_one);
    fs::remove_all(round);
  }
  if (rc == 0) {
    const double n = count;
    std::printf("real converter, %d tool runs at once (%d usable cores), best of %d rounds:\n", workers,
                platform::cpu::UsableCores(), kRounds);
    std::printf("  hashing every photo                  %8.3f s\n", best_hash);
    std::printf("  sequential bound (hash, convert)     %8.3f s  (%.2f files per second)\n", best_seq, n / best_seq);
    std::printf("  parallel bound (hash, %2d at once)    %8.3f s  (%.2f files per second)\n", workers, best_par,
                n / best_par);
    std::printf("  vipsthumbnail bound (hash, %2d at once)%7.3f s  (%.2f files per second)\n", workers, best_vips,
                n / best_vips);
    std::printf("  import                               %8.3f s  (%.2f files per second)\n", best_import,
                n / best_import);
    std::printf("  import, one tool at a time           %8.3f s  (%.2f files per second)\n", best_one, n / best_one);
    std::printf("ratio import / sequential bound:       %8.2f  (speed, higher is faster)\n", best_seq / best_import);
    std::printf("ratio import / parallel bound:         %8.2f  (target: at least 0.85)\n", best_par / best_import);
    std::printf("ratio import / vipsthumbnail bound:    %8.2f  (time; target: at most 1.25)\n", best_import / best_vips);
    std::printf("ratio one at a time / sequential bound:%8.2f  (time)\n", best_one / best_seq);
  }
  fs::remove_all(dir);
  return rc;
}

// Lines of `path`: one per tool started by the hanging converter.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

int StopMode(int limitSeconds, const std::string& base) {
  std::string dir;
  if (!NewBenchFolder(base, 64, &dir)) return 1;
  // The converter notes its process id, then hangs.
  const std::string started = dir + "/started";
  const std::string hang = dir + "/hang-convert";
  {
    std::ofstream out(hang);
    out << "#!/bin/sh\necho $$ >> '" << started << "'\nexec sleep 3600\n";
  }
  fs::permissions(hang, fs::perms::owner_all);

  datalayer::VelmoraDB db;
  process::SvcConf conf;
  localfile::ThumbProcess tp;
  db.SetKeyBase(dir);
  Check(db.Init(NewCatalogue(dir)), "catalogue");
  conf.SetThumbRootPath(dir + "/thumbs");
  tp.Init(hang, hang, conf, db);
  tp.ExivDll.Init(LibexivDir());
  tp.AppCurPath = dir;
  tp.TObj.PictureLimitMs = static_cast<int64_t>(limitSeconds) * 1000;
  const int workers = tp.Tools->Workers();

  // The pool full, its queue at the bound (twice the pool), the walk waiting
  // to hand over one more, and files left behind it.
  const int count = 4 * workers + 8;
  const std::string media = dir + "/media";
  if (MakePhotos(dir, media, "64x48", count, kFolders).empty()) {
    std::fprintf(stderr, "cannot make the photos with /usr/bin/convert\n");
    fs::remove_all(dir);
    return 1;
  }
  if (tp.StartLoadFiles(1, media, "")) {
    std::fprintf(stderr, "the import did not start\n");
    fs::remove_all(dir);
    return 1;
  }
  // Every pool thread runs a hung tool and the walk has taken up the files
  // that fill the queue.
  const double waitFrom = Now();
  const int64_t queued = workers == 1 ? 1 : 3 * workers + 1;
  while (static_cast<int>(Lines(started).size()) < workers || tp.GetProgress().ProcMediaFiles < queued) {
    if (Now() - waitFrom > 60 || !tp.IsStartLoadFiles()) {
      std::fprintf(stderr, "the tools did not all start (%zu of %d)\n", Lines(started).size(), workers);
      (void)tp.StopLoadFiles();
      fs::remove_all(dir);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the walk waits to hand over the next
  const size_t before = Lines(started).size();

  std::atomic<double> idleAt{0};
  const double t0 = Now();
  std::thread watch([&] {
    while (tp.IsStartLoadFiles()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    idleAt = Now();
  });
  (void)tp.StopLoadFiles();  // always succeeds
  const double returned = Now() - t0;
  watch.join();
  const std::vector<std::string> pids = Lines(started);
  int alive = 0;
  for (const std::string& pid : pids) {
    const pid_t p = static_cast<pid_t>(std::atoi(pid.c_str()));
    if (p > 0 && ::kill(p, 0) == 0) ++alive;
  }
  std::printf("stop with a converter that hangs: %d tool runs at once, %d photos, %lld taken up, limit %d s\n",
              workers, count, static_cast<long long>(tp.GetProgress().ProcMediaFiles), limitSeconds);
  std::printf("  stop to not running                  %10.3f s\n", idleAt.load() - t0);
  std::printf("  stop to StopLoadFiles returning      %10.3f s\n", returned);
  std::printf("  tools started after the stop         %10zu\n", pids.size() - before);
  std::printf("  tools alive once the stop returned   %10d\n", alive);
  tp.StopTools();
  for (const std::string& pid : pids) (void)::kill(static_cast<pid_t>(std::atoi(pid.c_str())), SIGKILL);
  fs::remove_all(dir);
  return 0;
}

// Clips of 1280x720 and two seconds with a container creation time, each
// with its own trailing bytes (and so its own digest), in `media`.
std::vector<std::string> MakeClips(const std::string& dir, const std::string& media, int count) {
  const std::string seed = dir + "/seed.mp4";
  if (!Run("/usr/bin/ffmpeg", {"-y", "-v", "error", "-f", "lavfi", "-i", "testsrc=duration=2:size=1280x720:rate=30",
                               "-c:v", "mpeg4", "-metadata", "creation_time=2005-07-01T10:20:30Z", seed})) {
    return {};
  }
  std::ifstream in(seed, std::ios::binary);
  const std::string clip((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> files;
  fs::create_directories(media);
  for (int i = 0; i < count; ++i) {
    const std::string path = media + "/VID_" + std::to_string(i) + ".mp4";
    std::ofstream out(path, std::ios::binary);
    out << clip << "bench" << i;
    files.push_back(path);
  }
  std::printf("tree: %s, %d clips of 1280x720, %zu bytes each\n", media.c_str(), count, clip.size());
  return files;
}

int VideoMode(int count, const std::string& base) {
  const char* const probe = "/usr/bin/ffprobe";
  std::string dir;
  if (!NewBenchFolder(base, static_cast<unsigned long long>(count) + 256, &dir)) return 1;
  const std::string media = dir + "/media";
  const std::vector<std::string> files = MakeClips(dir, media, count);
  if (files.empty()) {
    std::fprintf(stderr, "cannot make the clips with /usr/bin/ffmpeg\n");
    fs::remove_all(dir);
    return 1;
  }
  Run("/usr/bin/md5sum", files);  // warm the page cache
  localfile::ThumbObject maker;
  maker.Init("/usr/bin/convert", "/usr/bin/ffmpeg");
  localfile::CaptureReaders readers;
  readers.probe = probe;
  int rc = 0;
  double best_probe = 1e30, best_thumb = 1e30, best_with = 1e30, best_without = 1e30;
  constexpr int kRounds = 3;
  for (int r = 0; r < kRounds && rc == 0; ++r) {
    best_probe = std::min(best_probe, PerFile(files, [&](size_t, const std::string& path) {
      platform::fs::File file;
      localfile::ContainerFacts facts;
      bool cancelled = false;
      if (platform::fs::File::OpenForReading(path, &file) ||
          localfile::ReadContainerFacts(readers, file.fd(), path, &facts, &cancelled) || facts.captureTime.empty()) {
        std::fprintf(stderr, "the probe read no capture time from %s\n", path.c_str());
        rc = 1;
      }
    }));
    const std::string thumbs = dir + "/thumbs" + std::to_string(r);
    fs::create_directories(thumbs);
    best_thumb = std::min(best_thumb, PerFile(files, [&](size_t i, const std::string& path) {
      (void)maker.ThumbnailEx(datalayer::ThumbKind::kVideo, path, 512, 384, 0,  // timed, not checked
                              thumbs + "/" + std::to_string(i) + ".png");
    }));
    // The import with and without the probe, in turns, each on a new catalogue.
    for (int side = 0; side < 2 && rc == 0; ++side) {
      const bool with = (r + side) % 2 == 0;
      const std::string where = dir + "/import" + std::to_string(r) + (with ? "p" : "n");
      Engine importer(where, "/usr/bin/convert", "/usr/bin/ffmpeg");
      importer.SetVideoProbe(with ? probe : "");
      const double t = importer.Import(media);
      if (t < 0 || importer.Imported() != count) {
        std::fprintf(stderr, "the import of the clips failed (%lld of %d)\n",
                     static_cast<long long>(importer.Imported()), count);
        rc = 1;
      }
      double& best = with ? best_with : best_without;
      best = std::min(best, t / count);
    }
  }
  if (rc == 0) {
    std::printf("per video, best of %d rounds:\n", kRounds);
    std::printf("  the probe's capture read                 %8.1f ms\n", 1000 * best_probe);
    std::printf("  the video thumbnail                      %8.1f ms\n", 1000 * best_thumb);
    std::printf("  import, capture read by the probe        %8.1f ms\n", 1000 * best_with);
    std::printf("  import, no capture read                  %8.1f ms\n", 1000 * best_without);
    std::printf("ratio probe / thumbnail:              %8.2f\n", best_probe / best_thumb);
    std::printf("ratio import with probe / without:    %8.2f  (time)\n", best_with / best_without);
  }
  fs::remove_all(dir);
  return rc;
}

void Line(const char* what, double seconds) { std::printf("  %-46s %8.3f ms\n", what, 1000 * seconds); }

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--stop") {
    const int limit = argc > 2 ? std::atoi(argv[2]) : 10;
    if (limit <= 0) {
      std::fprintf(stderr, "the limit must be at least 1 second\n");
      return 2;
    }
    return StopMode(limit, argc > 3 ? argv[3] : "/tmp");
  }
  if (argc > 1 && std::string(argv[1]) == "--videos") {
    const int clips = argc > 2 ? std::atoi(argv[2]) : 40;
    if (clips < 1) {
      std::fprintf(stderr, "the number of clips must be at least 1\n");
      return 2;
    }
    return VideoMode(clips, argc > 3 ? argv[3] : "/tmp");
  }
  if (argc > 1 && std::string(argv[1]) == "--real") {
    const int photos = argc > 2 ? std::atoi(argv[2]) : 60;
    if (photos <= 0) {
      std::fprintf(stderr, "the number of photos must be at least 1\n");
      return 2;
    }
    return RealConverterMode(photos, argc > 3 ? argv[3] : "/tmp");
  }
  const int count = argc > 1 ? std::atoi(argv[1]) : 500;
  const std::string base = argc > 2 ? argv[2] : "/tmp";
  if (count <= 0) {
    std::fprintf(stderr, "the number of photos must be at least 1\n");
    return 2;
  }
  // About 60 KiB per photo and as much again for thumbnails, with room to spare.
  const unsigned long long need_mib = static_cast<unsigned long long>(count) * 200 / 1024 + 256;
  std::string dir;
  if (!NewBenchFolder(base, need_mib, &dir)) return 1;
  const std::string media = dir + "/media";
  int rc = 0;

  const std::vector<std::string> files = MakePhotos(dir, media, "640x480", count, kFolders);
  if (files.empty()) {
    std::fprintf(stderr, "cannot make the seed photo with /usr/bin/convert\n");
    fs::remove_all(dir);
    return 1;
  }

  // Warm the page cache.
  Run("/usr/bin/md5sum", files);

  std::vector<std::string> digests(files.size());
  EngineSteps steps;

  // The engine and the unavoidable part in turns, folder by folder in
  // alternating order; for each folder the best of the rounds on each side,
  // so that a burst of load from elsewhere (a disk sync, another process)
  // weighs on neither.
  constexpr int kRounds = 5;
  double best_md5sum = 1e30;
  std::vector<double> engine_best(kFolders, 1e30);
  std::vector<Unavoidable> base_best(kFolders);
  for (Unavoidable& u : base_best) u.tool = 1e30;
  for (int r = 0; r < kRounds && rc == 0; ++r) {
    const EngineSteps st = TimeEngineSteps(dir + "/steps" + std::to_string(r), media, files, &digests);
    steps = r == 0 ? st : BestOf(steps, st);
    const double t0 = Now();
    Run("/usr/bin/md5sum", files);
    best_md5sum = std::min(best_md5sum, Now() - t0);

    Engine quick(dir + "/quick" + std::to_string(r), "/bin/true", "/bin/true");
    UnavoidableWork base(dir + "/base" + std::to_string(r), media);
    int64_t imported = 0;
    for (int k = 0; k < kFolders && rc == 0; ++k) {
      auto runEngine = [&] {
        const double t = quick.Import(media, "/" + std::to_string(k));
        if (t < 0) rc = 1;
        engine_best[k] = std::min(engine_best[k], t);
        imported += quick.Imported();
      };
      if ((k + r) % 2 == 0) runEngine();
      for (size_t i = k; i < files.size(); i += kFolders) base.Add(files[i], digests[i]);
      const Unavoidable u = base.Take();
      if (u.Total() < base_best[k].Total()) base_best[k] = u;
      if ((k + r) % 2 == 1) runEngine();
    }
    if (rc == 0 && imported != count) {
      std::fprintf(stderr, "the import with the no-op converter failed (%lld of %d)\n",
                   static_cast<long long>(imported), count);
      rc = 1;
    }
  }
  double best_engine = 0;
  Unavoidable best_u;
  for (int k = 0; k < kFolders; ++k) {
    best_engine += engine_best[k];
    const Unavoidable& u = base_best[k];
    best_u.tool += u.tool;
    best_u.begin += u.begin;
    best_u.media += u.media;
    best_u.detail += u.detail;
    best_u.link += u.link;
    best_u.commit += u.commit;
  }
  Engine real(dir + "/real", "/usr/bin/convert", "/usr/bin/ffmpeg");
  const double t_real = real.Import(media);
  if (rc == 0 && (t_real < 0 || real.Imported() != count)) {
    std::fprintf(stderr, "the import with the real converter failed (%lld of %d)\n",
                 static_cast<long long>(real.Imported()), count);
    rc = 1;
  }

  if (rc == 0) {
    const double n = count;
    for (double* v : {&best_u.tool, &best_u.begin, &best_u.media, &best_u.detail, &best_u.link,
                      &best_u.commit})
      *v /= n;
    const double unavoidable = best_md5sum / n + best_u.Total();
    const double engine = best_engine / n;
    std::printf("per file, best of %d rounds (each folder on its own for the import and the\n"
                "unavoidable part):\n",
                kRounds);
    std::printf(" the unavoidable part:\n");
    Line("hashing the tree (md5sum)", best_md5sum / n);
    Line("one start of the no-op converter", best_u.tool);
    Line("SQL layer: BEGIN IMMEDIATE", best_u.begin);
    Line("SQL layer: INSERT MediaFile", best_u.media);
    Line("SQL layer: INSERT FileDetail", best_u.detail);
    Line("SQL layer: INSERT File2FileDetail", best_u.link);
    Line("SQL layer: COMMIT", best_u.commit);
    Line("total", unavoidable);
    std::printf(" the engine's steps, each alone:\n");
    Line("walking the tree (both passes)", steps.walk);
    Line("file type and status", steps.typeAndStatus);
    Line("digest (GetFileMD5Str)", steps.digest);
    Line("metadata (open, date, position, size)", steps.metadata);
    Line("digest lookup (IsFileInfoExist)", steps.lookup);
    Line("catalogue insert and commit (InsertFileInfo)", steps.insert);
    Line("tool start (ThumbnailEx, no-op converter)", steps.thumbnail);
    Line("report (a duplicate's two items; new: none)", steps.report);
    std::printf(" the engine, converter exits at once:\n");
    Line("import", engine);
    Line("beyond the unavoidable part", engine - unavoidable);
    std::printf("ratio engine / unavoidable:           %8.2f  (target: at most 1.3)\n",
                engine / unavoidable);
    std::printf("import, real converter:               %8.3f s  (%.1f files per second)\n",
                t_real, n / t_real);
    std::printf("share of time in the tools:           %7.1f %%\n",
                100 * (t_real - best_engine) / t_real);
  }
  fs::remove_all(dir);
  return rc;
}
