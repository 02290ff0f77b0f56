/*
 * Sets up import engines, the file trees they read and catalogues to match. An engine opens the
 * catalogue in its folder, making one if needed, and an import is started and then polled until it
 * ends. Trees are written either as copies of one generated photo or as small numbered files; the
 * paths returned for a tree can also be catalogued directly, without an engine. Catalogues made
 * here share the place dat/file.dat under the working folder and the default passphrase.
 */
#include "support/BenchEngine.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "datalayer/newcatalogue.h"
#include "datalayer/passphrase.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Spawn.h"
#include "platform/sql/DB.h"
#include "platform/sql/Stmt.h"
#include "platform/sql/Tx.h"
#include "support/BenchUtil.h"
#include "util/md5.h"
#include "util/timeutil.h"

namespace fs = std::filesystem;

namespace benchutil {

namespace {

// r is read only when RunProgram reports no error, and then both a normal exit and code 0 are
// required.
bool Run(const std::string& program, const std::vector<std::string>& args) {
  platform::ProgramResult r;
  return !platform::RunProgram(program, args, &r) && r.exited && r.exit_code == 0;
}

}  // namespace

std::string ExeDir() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so one byte is kept back for it.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  buf[n] = '\0';
  return fs::path(buf).parent_path().string();
}

std::string LibexivDir() { return ExeDir() + "/../libexiv"; }

std::string NewCatalogue(const std::string& dir) {
  fs::create_directories(dir + "/dat");
  const std::string path = dir + "/dat/file.dat";
  Check(datalayer::CreateCatalogue(path, datalayer::DefaultPassphrase()), "catalogue");
  return path;
}

Engine::Engine(const std::string& dir, const std::string& convert, const std::string& ffmpeg, int workers)
    : thumbs_(dir + "/thumbs") {
  const std::string file = dir + "/dat/file.dat";
  // A catalogue already there is kept with its rows, so a second engine on the same folder carries
  // on from the first.
  if (!fs::exists(file)) (void)NewCatalogue(dir);
  db_.SetKeyBase(dir);
  Check(db_.Init(file), "catalogue");
  if (workers > 0) {
    // Written and read before tp_.Init, which is given conf_. The temporary stream closes at the
    // end of its statement, so the file is complete when it is read.
    const std::string cfg = dir + "/config.cfg";
    std::ofstream(cfg) << "[Main]\nThumbRootPath = " << thumbs_ << "\nUploadPath = " << dir
                       << "/uploads\nThumbnailWorkers = " << workers << "\n";
    // A setting that does not read leaves the engine its own choice, which
    // the printed pool size shows.
    (void)conf_.InitCfgFile(cfg);
  }
  conf_.SetThumbRootPath(thumbs_);
  tp_.Init(convert, ffmpeg, conf_, db_);
  tp_.ExivDll.Init(LibexivDir());
  tp_.AppCurPath = dir;
}

double Engine::Import(const std::string& media, const std::string& sub) {
  const double t0 = Now();
  // A set result means the run did not start. Afterwards the flag is polled every 200
  // microseconds, so the time can run over by about one sleep.
  if (tp_.StartLoadFiles(1, media, sub)) return -1;
  while (tp_.IsStartLoadFiles()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return Now() - t0;
}

std::vector<std::string> MakePhotos(const std::string& dir, const std::string& media, const std::string& size,
                                    int count, int folders) {
  const std::string seed = dir + "/seed.jpg";
  if (!Run("/usr/bin/convert", {"-size", size, "plasma:fractal", seed})) return {};
  Run("/usr/bin/exiv2", {"-Mset Exif.Photo.DateTimeOriginal 2018:04:04 09:05:00", seed});
  std::ifstream in(seed, std::ios::binary);
  const std::string photo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    // folders must be above 0. With 3 folders, photo 7 lands in folder 1 as IMG_7.jpg.
    const std::string folder = media + "/" + std::to_string(i % folders);
    fs::create_directories(folder);
    const std::string path = folder + "/IMG_" + std::to_string(i) + ".jpg";
    std::ofstream out(path, std::ios::binary);
    out << photo << "bench" << i;
    files.push_back(path);
  }
  std::printf("tree: %s, %d photos of %s, %zu bytes each\n", media.c_str(), count, size.c_str(), photo.size());
  return files;
}

std::vector<std::string> MakeSmallFiles(const std::string& media, int count, int perFolder) {
  std::vector<std::string> files;
  std::string body(1024, 'x');
  for (int i = 0; i < count; ++i) {
    const std::string folder = media + "/" + std::to_string(i / perFolder);
    // Files come in folder order, so each folder is made once, at its first file: with perFolder
    // 100, file 250 goes to folder 2, made at file 200.
    if (i % perFolder == 0) fs::create_directories(folder);
    files.push_back(folder + "/t" + std::to_string(i) + ".mp3");
    // Puts the number and a zero byte over the start of the text, whose length stays 1024. As i
    // only grows, no digits of a longer earlier number are left behind.
    std::snprintf(body.data(), body.size(), "%d", i);
    std::ofstream(files.back(), std::ios::binary).write(body.data(), static_cast<std::streamsize>(body.size()));
  }
  return files;
}

void CatalogueTree(const std::string& dir, const std::string& media, const std::vector<std::string>& files) {
  fs::create_directories(dir + "/dat");
  const std::string path = dir + "/dat/file.dat";
  Check(datalayer::CreateCatalogue(path, datalayer::DefaultPassphrase()), "catalogue");
  sql::ConnOptions opts;
  opts.path = path;
  opts.passphrase = datalayer::DefaultPassphrase();
  std::unique_ptr<sql::DB> db;
  Check(sql::DB::Open(opts, &db), "catalogue");
  std::unique_ptr<sql::Tx> tx;
  Check(db->Begin(true, &tx), "begin");
  const std::string now = datalayer::LocalTimeText();
  {
    // The statements live in this inner scope so that they are gone before the commit.
    std::unique_ptr<sql::Stmt> st;
    // The media rows below name root path 1 outright, so this must be the first root path row of
    // the new catalogue.
    Check(tx->Prepare("INSERT INTO FileLoadPath(ImportTime, FileRPID, RFilePath, RThumbnailPath, FilePath, "
                      "ThumbnailPath) VALUES (?,0,?,?,'','')",
                      &st),
          "root");
    Check(st->Exec({now, media, dir + "/thumbs"}), "root");
    std::unique_ptr<sql::Stmt> file, detail, link;
    Check(tx->Prepare("INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, FileSource, ImportTime, CreateTime, "
                      "ModifyTime, FileState, FileSize, FileMD5, FilePath, Isinvalid, Lat, Long, CrtlLevel, "
                      "ThumbnailPath, Sketch, FileDetail) VALUES (201,1,?,0,?,?,?,1,?,?,?,0,0,0,0,'','','')",
                      &file),
          "file");
    Check(tx->Prepare("INSERT INTO FileDetail(FileId, CreateTime, ModifyTime, Title, Sketch, FileDetail) "
                      "VALUES (?,?,?,'','','')",
                      &detail),
          "detail");
    Check(tx->Prepare("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", &link), "link");
    for (const std::string& f : files) {
      platform::fs::FileStatus st;
      Check(platform::fs::Stat(f, &st), "stat");
      const std::string when = util::LocalTimeText(st.modify_time.tv_sec);
      sql::ExecResult r, d;
      // Each path must begin with media, whose length is cut off: /m/2/t250.mp3 under /m is stored
      // as /2/t250.mp3.
      Check(file->Exec({fs::path(f).filename().string(), now, when, when, static_cast<long long>(st.size),
                        util::GetFileMD5Str(f), f.substr(media.size())},
                       &r),
            "file");
      Check(detail->Exec({static_cast<long long>(r.last_insert_id), now, now}, &d), "detail");
      Check(link->Exec({static_cast<long long>(r.last_insert_id), static_cast<long long>(d.last_insert_id)}), "link");
    }
  }
  Check(tx->Commit(), "commit");
}

}  // namespace benchutil
