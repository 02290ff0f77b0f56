// An import engine over a catalogue of its own, as the service sets one up,
// for the benchmarks of the import and the folder watch; and the trees of
// files they measure it on. Failures end the benchmark, as in BenchUtil.h.
#pragma once

#include <string>
#include <vector>

#include "datalayer/database.h"
#include "localfile/fileprocess.h"
#include "process/SvcConf.h"

namespace benchutil {

// The folder of the running benchmark's executable.
std::string ExeDir();
// The built metadata library's folder, beside the benchmarks'.
std::string LibexivDir();

// A new catalogue file in `dir`/dat, made with the default passphrase.
std::string NewCatalogue(const std::string& dir);

// One catalogue (`dir`/dat/file.dat, made unless it is there), settings and
// engine with the given tools, thumbnails below `dir`/thumbs. `workers`
// above 0 is written as the setting ThumbnailWorkers, which the engine reads
// at Init; 0 leaves the engine its own choice.
class Engine {
 public:
  Engine(const std::string& dir, const std::string& convert, const std::string& ffmpeg, int workers = 0);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Imports `media` + `sub` once; the seconds it took, or a negative value
  // when it did not start.
  double Import(const std::string& media, const std::string& sub = "");
  localfile::LoadProgress Progress() const { return tp_.GetProgress(); }
  int64_t Imported() const { return tp_.GetProgress().ProcMediaFiles; }
  // The probe that reads new videos' capture times; empty: none is read.
  void SetVideoProbe(const std::string& probe) { tp_.VideoProbe = probe; }
  // The engine's thumbnail maker, set up as for its tool pool.
  const localfile::ThumbObject& Maker() const { return tp_.TObj; }
  localfile::ThumbProcess& tp() { return tp_; }
  datalayer::VelmoraDB& db() { return db_; }
  const std::string& thumbs() const { return thumbs_; }

 private:
  datalayer::VelmoraDB db_;
  process::SvcConf conf_;
  localfile::ThumbProcess tp_;
  std::string thumbs_;
};

// Makes one photo of `size` ("640x480") with a capture time in `dir`, and
// `count` copies of it below `media`, each with its own trailing bytes so
// that every file has its own digest; copy i lies in folder i % `folders`.
// Returns their paths, or nothing when the converter cannot make the photo.
std::vector<std::string> MakePhotos(const std::string& dir, const std::string& media, const std::string& size,
                                    int count, int folders);

// Makes `count` MP3-named files of 1 KiB below `media`, each its own bytes,
// `perFolder` a folder; returns their paths.
std::vector<std::string> MakeSmallFiles(const std::string& media, int count, int perFolder);

// Rows for `files` below `media` (MP3s, root path 1) in a new catalogue of
// `dir` (dat/file.dat), made by CreateCatalogue, in one transaction: the
// tree as an import would have catalogued it, without waiting for one commit
// a file.
void CatalogueTree(const std::string& dir, const std::string& media, const std::vector<std::string>& files);

}  // namespace benchutil
