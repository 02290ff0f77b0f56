// Core: the application core under the fronts. The web gallery and this
// system's own RPC methods reach the catalogue, the import and the phone
// link's pairing only through it; the 33 RPC methods use it where they share
// work with this system's own (the label listing, a file's deletion).
//
// Built once at start, after the RPC handler's Init, and kept until the
// process ends. It holds this system's catalogue operations
// (catalogue/Catalogue.h) and the metadata reader, and refers to the RPC
// handler's import engine copy and busy flag (EngineLink): never a copy of
// its own, so the gallery and the RPC see one import and one flag.
//
// One narrow interface per concern: Files (listing and search), Labels, Bin,
// Import (state and control), Details (title, note, what the camera
// recorded), Devices (paired phones, the pairing text) and Watch (the
// folder watch's status).
//
// Thread-safe: it takes no lock of its own; the catalogue, the engine and
// the metadata reader guard their own state. The pairing text is asked of
// the phone link through the function it was made with, with nothing held.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/Catalogue.h"
#include "catalogue/FileChecks.h"
#include "datalayer/records.h"
#include "localfile/loadstate.h"
#include "platform/base/Error.h"

namespace datalayer {
class VelmoraDB;
}
namespace filemeta {
class FileMeta;
}
namespace localfile {
class ThumbProcess;
class FolderWatch;
struct ImportSetUp;
struct WatchStatus;
}

namespace app {

// The RPC handler's import engine copy, the only one that runs a batch
// import, and the busy flag of the 33 methods. Both outlive the core.
struct EngineLink {
  localfile::ThumbProcess* engine = nullptr;
  std::atomic<bool>* busy = nullptr;
};

// Makes the pairing text a phone scans ("V:1;IP:...").
using PairingFn = std::function<Error(std::string* text)>;

// Files: listings, counts and single records.
class Files {
 public:
  Files(datalayer::VelmoraDB& db, catalogue::Catalogue& ops) : db_(db), ops_(ops) {}

  // Whether the catalogue is open; else why not, in the service's words.
  bool Ready() const;
  std::string NotReady() const;
  std::string CataloguePath() const;
  // The catalogued files that a look no longer finds (catalogue/FileChecks.h).
  Error Check(bool stale, catalogue::FileCheck* out);

  Error FilePage(datalayer::FilePageQuery q, std::vector<datalayer::FileCard>* out) { return ops_.FilePage(q, out); }
  Error CountFiles(datalayer::FilePageQuery q, int64_t* out) { return ops_.CountFiles(q, out); }
  Error ListFiles(datalayer::FileSetQuery q, std::vector<datalayer::FileInfo>* out, std::string* refused) {
    return ops_.ListFiles(std::move(q), out, refused);
  }
  Error FileRecords(const std::vector<int64_t>& ids, std::vector<datalayer::FileInfo>* out,
                    std::vector<int64_t>* missing) {
    return ops_.FileRecords(ids, out, missing);
  }
  // The file's record with its first detail's title and note.
  Error FileRecord(int64_t id, datalayer::FileInfo* out, bool* found) { return ops_.FileRecord(id, out, found); }
  // The file's own row alone, for sending its bytes.
  Error FileRow(int64_t id, datalayer::FileInfo* out, bool* found);
  Error Overview(std::vector<datalayer::MonthCount>* months, std::vector<catalogue::LabelCount>* labels) {
    return ops_.Overview(months, labels);
  }
  Error MonthCounts(std::vector<datalayer::MonthCount>* out) { return ops_.MonthCounts(out); }
  Error KindCounts(datalayer::KindCounts* out) { return ops_.KindCounts(out); }
  // The root path the file's path lies below, or empty when it names no
  // known root.
  std::string RootOf(const datalayer::FileInfo& f);
  // The thumbnail kind of the file's type (1 picture, 2 raw photo, ...); 0
  // when the type is not known.
  int64_t ThumbKindOf(const datalayer::FileInfo& f);

 private:
  datalayer::VelmoraDB& db_;
  catalogue::Catalogue& ops_;
};

// Labels: the listing, counts, changes and links to files.
class Labels {
 public:
  explicit Labels(catalogue::Catalogue& ops) : ops_(ops) {}

  Error Counts(std::vector<catalogue::LabelCount>* out) { return ops_.Labels(out); }
  Error Listing(std::vector<datalayer::FileLabel>* out) { return ops_.LabelListing(out); }
  Error Entries(std::vector<util::LabelEntry>* out) { return ops_.LabelEntries(out); }
  Error Add(const std::string& name, int64_t parent, const std::string& detail, catalogue::LabelChanged* out) {
    return ops_.AddLabel(name, parent, detail, out);
  }
  Error Rename(int64_t id, const std::string& name, catalogue::LabelChanged* out) {
    return ops_.RenameLabel(id, name, out);
  }
  Error Delete(int64_t id, bool withChildren, catalogue::LabelChanged* out) {
    return ops_.DeleteLabel(id, withChildren, out);
  }
  Error Tag(const std::vector<int64_t>& ids, int64_t labelId, bool link, catalogue::FilesChanged* out) {
    return ops_.TagFiles(ids, labelId, link, out);
  }
  Error OfFile(int64_t id, std::vector<datalayer::FileLabel>* out) { return ops_.FileLabels(id, out); }

 private:
  catalogue::Catalogue& ops_;
};

// Bin: the recycle bin and deleting for good.
class Bin {
 public:
  explicit Bin(catalogue::Catalogue& ops) : ops_(ops) {}

  Error Recycle(const std::vector<int64_t>& ids, bool recycle, catalogue::FilesChanged* out) {
    return ops_.RecycleFiles(ids, recycle, out);
  }
  Error DeleteFiles(const std::vector<int64_t>& ids, catalogue::FilesChanged* out) {
    return ops_.DeleteFiles(ids, out);
  }
  Error DeleteFile(int64_t fileId, int64_t fileDetailId, bool* found) {
    return ops_.DeleteFile(fileId, fileDetailId, found);
  }

 private:
  catalogue::Catalogue& ops_;
};

// What a start of an import did.
struct ImportStart {
  bool started = false;
  int64_t runningReason = 0;  // when refused because a run holds the engine: its start reason, never 0
};

// Import: the engine's state and its control.
class Import {
 public:
  Import(datalayer::VelmoraDB& db, EngineLink link) : db_(db), link_(link) {}

  // One snapshot of the engine for a client that polls it. Like the RPC's
  // progress call, it sets the busy flag while a run is active and clears it
  // otherwise; `reportFile` is the latest run's duplicate report, empty when
  // none was written.
  localfile::LoadProgress Poll(std::string* reportFile);
  // One snapshot without touching the busy flag.
  localfile::LoadProgress Progress() const;
  bool Running() const;
  std::string ReportFile() const;
  // The engine's set-up (tools, folders), for the previews made beside it.
  const localfile::ImportSetUp& SetUp() const;
  // The catalogued root folders.
  std::vector<datalayer::RootPath> RootPaths();

  // Starts a run with `reason`: started, or refused because a run holds the
  // engine (with that run's reason). An engine never set up and paths the
  // engine refuses are errors.
  Error Start(int64_t reason, const std::string& root, const std::string& sub, const localfile::LoadOptions& options,
              ImportStart* out);
  // Stops the run and waits at most `bound` for it to end; false when it has
  // not ended by then. Does not touch the busy flag.
  bool StopWithin(std::chrono::milliseconds bound);

 private:
  datalayer::VelmoraDB& db_;
  EngineLink link_;
};

// Details: a file's title and note, and what the camera recorded.
class Details {
 public:
  Details(catalogue::Catalogue& ops, std::unique_ptr<filemeta::FileMeta>* meta) : ops_(ops), meta_(meta) {}

  Error Text(int64_t id, datalayer::FileDetail* out, bool* found) { return ops_.FileText(id, out, found); }
  Error SaveText(int64_t id, const std::optional<std::string>& title, const std::optional<std::string>& note,
                 catalogue::FilesChanged* out) {
    return ops_.SaveFileText(id, title, note, out);
  }
  // The metadata reader; null when none is set up.
  filemeta::FileMeta* Meta() const { return meta_->get(); }

 private:
  catalogue::Catalogue& ops_;
  std::unique_ptr<filemeta::FileMeta>* meta_;
};

// Devices: the paired phones and the pairing text.
class Devices {
 public:
  Devices(datalayer::VelmoraDB& db, PairingFn pairing) : db_(db), pairing_(std::move(pairing)) {}

  Error Paired(std::vector<datalayer::PairedDevice>* out);
  // The text a phone scans to pair; an error when the link cannot make one.
  Error PairingText(std::string* text) const;

 private:
  datalayer::VelmoraDB& db_;
  PairingFn pairing_;
};

// Watch: the folder watch's status, once the service has started it.
class Watch {
 public:
  // The running watch; it outlives the core. Set once at start.
  void Use(localfile::FolderWatch* watch) { watch_.store(watch); }
  // False while no watch runs (WatchFolders off, or not started yet).
  bool Status(localfile::WatchStatus* out) const;

 private:
  std::atomic<localfile::FolderWatch*> watch_{nullptr};
};

class Core {
 public:
  // Over the catalogue `db` and the handler's engine; the metadata reader is
  // set up from the engine's tools as they are now.
  Core(datalayer::VelmoraDB& db, EngineLink engine, PairingFn pairing);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // Sets the metadata reader up again from the engine, or uses `meta`. Before
  // serving only.
  void ReadEngineSetUp();
  void UseMetaReader(std::unique_ptr<filemeta::FileMeta> meta);

  Files& files() { return files_; }
  Labels& labels() { return labels_; }
  Bin& bin() { return bin_; }
  Import& import() { return import_; }
  Details& details() { return details_; }
  Devices& devices() { return devices_; }
  Watch& watch() { return watch_; }

 private:
  datalayer::VelmoraDB& db_;
  EngineLink engine_;
  catalogue::Catalogue ops_;
  std::unique_ptr<filemeta::FileMeta> meta_;
  Files files_;
  Labels labels_;
  Bin bin_;
  Import import_;
  Details details_;
  Devices devices_;
  Watch watch_;
};

}  // namespace app
