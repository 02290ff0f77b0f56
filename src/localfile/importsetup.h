// ImportSetUp and LoadRequest: what an import run is given.
//
// ImportSetUp is the engine's set-up, made once by Init and then copied with
// every copy of the engine: the catalogue and the settings (shared, by
// pointer), the executable's folder, the thumbnail maker and the metadata
// binding (their library handles shared among copies) and the two tool
// paths, and the service's one pool of tool runs (shared). It never changes once the copies are made; copying it is copying an
// engine. LoadRequest is one run's request. Both are plain values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "localfile/capture.h"
#include "localfile/exivdll.h"
#include "localfile/importgate.h"
#include "localfile/loadstate.h"
#include "localfile/thumb.h"
#include "localfile/toolpool.h"

namespace datalayer {
class VelmoraDB;
}
namespace process {
class SvcConf;
}

namespace localfile {

struct ImportSetUp {
  datalayer::VelmoraDB* database = nullptr;
  std::string AppCurPath;  // the executable's folder; the report lies below it
  ThumbObject TObj;
  Exiv2Dll ExivDll;
  process::SvcConf* appConf = nullptr;
  std::string ImageConvert;
  std::string VideoConvert;
  // The video tool's probe, which reads a video's capture time and place;
  // empty: videos are dated by their file times.
  std::string VideoProbe;
  // How long the probe may read one file before it is killed.
  int64_t VideoProbeLimitMs = kCaptureProbeLimitMs;
  // Where thumbnail jobs run; TObj.Cancel is its cancel flag. Absent until
  // Init: a run then makes a pool of one for itself.
  std::shared_ptr<ToolPool> Tools;
  // Keeps a client's import and the watched folders' work apart (shared by
  // every copy); absent until Init.
  std::shared_ptr<ImportGate> Gate;

  // True once Init has stored the catalogue.
  bool IsSetUp() const { return database != nullptr; }
};

// One run: its start reason, root path and sub-path (walked as their plain
// joining), and its options.
struct LoadRequest {
  int64_t StartReason = 0;
  std::string SrcRootPath;
  std::string SrcSubPath;
  LoadOptions Options;
};

// Where a test hook is called from: the counting pass or the import walk.
enum class LoadPass { kCount, kImport };
// Called on the working thread for every path a pass visits, before the
// path is handled.
using LoadPathHook = std::function<void(LoadPass pass, const std::string& path)>;

}  // namespace localfile
