#include "app/Core.h"

#include <map>

#include "datalayer/database.h"
#include "filemeta/FileMeta.h"
#include "localfile/fileprocess.h"
#include "localfile/folderwatch.h"
#include "localfile/loadpaths.h"

namespace app {

namespace {

std::unique_ptr<filemeta::FileMeta> MetaReaderOf(datalayer::VelmoraDB& db, const localfile::ThumbProcess& engine) {
  filemeta::FileMetaSetUp s;
  s.exiv = engine.ExivDll;
  s.probe = filemeta::ProbeBeside(engine.VideoConvert);
  s.probeLimitMs = engine.VideoProbeLimitMs;
  s.cancel = engine.TObj.Cancel;
  return std::make_unique<filemeta::FileMeta>(db, std::move(s));
}

}  // namespace

// ---- Files ----

bool Files::Ready() const { return db_.IsOpen(); }

std::string Files::NotReady() const { return db_.NotReady(); }

std::string Files::CataloguePath() const { return db_.CataloguePath(); }

Error Files::Check(bool stale, catalogue::FileCheck* out) { return catalogue::CheckFiles(db_, stale, out); }

Error Files::FileRow(int64_t id, datalayer::FileInfo* out, bool* found) {
  return db_.GetFileInfoByFileId(id, out, found);
}

std::string Files::RootOf(const datalayer::FileInfo& f) {
  for (const datalayer::RootPath& root : db_.GetFileRootPaths()) {
    if (root.FileLoadPathId != f.RootPathId) continue;
    const std::string& r = root.RFilePath;
    if (r.empty() || f.FilePath.size() <= r.size() || f.FilePath.compare(0, r.size(), r) != 0) return std::string();
    return r;
  }
  return std::string();
}

int64_t Files::ThumbKindOf(const datalayer::FileInfo& f) {
  const std::map<int64_t, datalayer::FileType> types = db_.GetFileTypes();
  auto it = types.find(f.FileTypeId);
  return it == types.end() ? 0 : static_cast<int64_t>(it->second.FileType);
}

// ---- Import ----

localfile::LoadProgress Import::Poll(std::string* reportFile) {
  localfile::LoadProgress p = link_.engine->GetProgress();  // one consistent snapshot
  link_.busy->store(p.Running());
  *reportFile = link_.engine->TaskResultFile();
  return p;
}

localfile::LoadProgress Import::Progress() const { return link_.engine->GetProgress(); }

bool Import::Running() const { return link_.engine->IsStartLoadFiles(); }

std::string Import::ReportFile() const { return link_.engine->TaskResultFile(); }

const localfile::ImportSetUp& Import::SetUp() const { return link_.engine->SetUp(); }

std::vector<datalayer::RootPath> Import::RootPaths() { return db_.GetFileRootPaths(); }

Error Import::Start(int64_t reason, const std::string& root, const std::string& sub,
                    const localfile::LoadOptions& options, ImportStart* out) {
  *out = ImportStart();
  // The engine tests its state and claims the run in one step, so two starts
  // from two clients never both begin an import.
  Error err = link_.engine->StartLoadFiles(reason, root, sub, options);
  if (!err) {
    out->started = true;
    return Error();
  }
  // An engine that was never set up (the catalogue did not open) cannot
  // import at all, and paths that the engine refuses start nothing: both are
  // errors, not a running import.
  if (!link_.engine->IsSetUp() || localfile::CheckLoadPaths(root, sub)) return err;
  // Refused because an import runs: its start reason. Should that run have
  // ended in the meantime, still never 0, which means "started".
  const int64_t running = link_.engine->GetProgress().StartReason;
  out->runningReason = running != 0 ? running : reason;
  return Error();
}

bool Import::StopWithin(std::chrono::milliseconds bound) {
  if (!link_.engine->IsStartLoadFiles()) return true;
  return link_.engine->StopLoadFilesWithin(bound);
}

// ---- Devices ----

Error Devices::Paired(std::vector<datalayer::PairedDevice>* out) { return db_.ListPairedDevices(out); }

Error Devices::PairingText(std::string* text) const {
  if (!pairing_) return Error("pairing is not set up");
  return pairing_(text);
}

// ---- Core ----

Core::Core(datalayer::VelmoraDB& db, EngineLink engine, PairingFn pairing)
    : db_(db),
      engine_(engine),
      ops_(db),
      meta_(MetaReaderOf(db, *engine.engine)),
      files_(db, ops_),
      labels_(ops_),
      bin_(ops_),
      import_(db, engine),
      details_(ops_, &meta_),
      devices_(db, std::move(pairing)) {}

Core::~Core() = default;

void Core::ReadEngineSetUp() { meta_ = MetaReaderOf(db_, *engine_.engine); }

void Core::UseMetaReader(std::unique_ptr<filemeta::FileMeta> meta) { meta_ = std::move(meta); }

bool Watch::Status(localfile::WatchStatus* out) const {
  localfile::FolderWatch* w = watch_.load();
  if (w == nullptr) return false;
  *out = w->Status();
  return true;
}

}  // namespace app
