// VelmoraDB: opening, the caches and counters, the file-type lookup and the
// conventions shared by every operation.
#include "datalayer/database.h"

#include <locale.h>
#include <wctype.h>

#include <cstdlib>
#include <ctime>

#include "datalayer/filetyperows.h"
#include "datalayer/labelrow.h"
#include "datalayer/openreason.h"
#include "datalayer/passphrase.h"
#include "datalayer/statements.h"
#include "platform/base/Utf8.h"
#include "platform/fault/FaultGuard.h"
#include "platform/log/Log.h"
#include "platform/sql/FileProbe.h"

namespace datalayer {

namespace {

const char kNotCatalogue[] = "不是正确的数据库!";

std::string formatLocalTime(const char* fmt) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // The longer of the two formats gives 19 characters and a terminator, which fits.
  char buf[32];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

// Unicode lower-casing of a UTF-8 name; bytes that are not valid UTF-8 are
// kept as they are (Linux file names are bytes).
std::string lowerName(const std::string& name) {
  // Made once, on first use, and kept for the life of the process. If the locale cannot be made,
  // only A to Z are lowered and other characters stay as they are.
  static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  std::string out;
  out.reserve(name.size());
  size_t i = 0;
  while (i < name.size()) {
    unsigned char b = static_cast<unsigned char>(name[i]);
    if (b < 0x80) {
      out.push_back(b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : static_cast<char>(b));
      ++i;
      continue;
    }
    uint32_t c = 0;
    const size_t len = platform::DecodeUtf8(name, i, &c);
    // An invalid byte is copied and skipped alone, so decoding resumes at the very next byte.
    if (len == 0) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    uint32_t lower = utf8 != static_cast<locale_t>(0) ? static_cast<uint32_t>(towlower_l(static_cast<wint_t>(c), utf8)) : c;
    platform::AppendUtf8(&out, lower);
    i += len;
  }
  return out;
}

}  // namespace

std::string LocalTimeText() { return formatLocalTime("%Y-%m-%d %H:%M:%S"); }
std::string LocalTimeDigits() { return formatLocalTime("%Y%m%d%H%M%S"); }

Error VelmoraDB::notOpenError() { return Error("catalogue is not open"); }

// ---- opening ----

Error VelmoraDB::Init(const std::string& path) {
  // Held until Init returns, so a cache reader never sees the caches half filled.
  WriteView v(*this);
  // Tested before any member changes, so a second Init leaves the open catalogue and its path as
  // they were.
  if (isOpen_) return Error("catalogue is already open");
  initPath_ = path;
  notReady_.clear();
  v->FileTypes.clear();
  v->FileLabels.clear();
  v->RootPaths.clear();
  Error err = openDataBase(path, &handle_);
  if (!err) {
    dbPath_ = path;
    // Must run before loadFileType, or the rows it adds would be absent from the cache.
    completeFileTypes(v.db());
    err = loadFileType(v);
  }
  if (!err) err = loadFileLabel(v);
  if (!err) {
    (void)loadFileRootPaths(v);  // logged there; the cache keeps what was read
    err = getMaxFileLabelId(v);
  }
  if (!err) err = getMaxFileLabelIdForDeviceUpload(v);
  if (err) {
    // Not open for good: the cache readers see empty caches.
    v->FileTypes.clear();
    v->FileLabels.clear();
    v->RootPaths.clear();
    handle_.reset();
    notReady_ = NotReadyText(GatherOpenFacts(path, keyBase_, err));
    return err;
  }
  // Set only after the caches and counters are filled: whenOpen reads this flag without holding
  // DBLock.
  isOpen_ = true;
  {
    // Both side stores are opened with the catalogue's passphrase. Their errors are dropped, so
    // the catalogue opens even when a store cannot.
    std::string passphrase;
    if (!CataloguePassphrase(keyBase_, &passphrase)) {
      (void)looks_.Open(LookStorePath(path), passphrase);
      (void)watched_.Open(WatchStorePath(path), passphrase);
    }
  }
  // Started only on the success path, so a failed Init leaves no thread to join. A build that
  // RunGuarded reports as failed marks the index failed, which leaves the catalogue itself open.
  wordsThread_ = std::thread([this] {
    if (platform::RunGuarded("word index", [this] { buildWords(); })) words_.Failed("its build failed");
  });
  WordBuilds().Add(this);
  return Error();
}

VelmoraDB::WordBuildList& VelmoraDB::WordBuilds() {
  // Made on first use and never destroyed, so that the exit handler finds it.
  static WordBuildList* list = [] {
    auto* l = new WordBuildList;
    // Registered after the engine's first statements, so it runs before the
    // crypto library's own exit handler: a build still reading at exit (a
    // process object, destroyed after that handler) is stopped while the
    // library still works.
    std::atexit([] { WordBuilds().StopAll(); });
    return l;
  }();
  return *list;
}

void VelmoraDB::WordBuildList::Add(VelmoraDB* db) {
  platform::MutexLock l(mu);
  dbs.insert(db);
}

void VelmoraDB::WordBuildList::Remove(VelmoraDB* db) {
  platform::MutexLock l(mu);
  dbs.erase(db);
}

void VelmoraDB::WordBuildList::StopAll() {
  // Held across the joins: a catalogue that calls Remove meanwhile waits here, so the pointers in
  // the loop stay valid.
  platform::MutexLock l(mu);
  for (VelmoraDB* db : dbs) db->stopWordBuild();
  dbs.clear();
}

void VelmoraDB::stopWordBuild() {
  // The flag is set before the join, which would otherwise wait for the whole build. A second call
  // finds the thread no longer joinable and returns.
  stopWords_.store(true);
  if (wordsThread_.joinable()) wordsThread_.join();
}

VelmoraDB::~VelmoraDB() {
  // Remove has to come before the stop: after the join the thread is not joinable, this test would
  // fail and the list would keep a pointer to a destroyed object.
  if (wordsThread_.joinable()) WordBuilds().Remove(this);
  stopWordBuild();
}

// How long a statement waits for the file's lock (and a writer for its turn)
// before it fails with "database is locked". The ThreadSanitizer tree runs
// every statement ten to twenty times slower while its tests check races, not
// this bound, so there the bound is scaled by the same factor.
#ifdef VL_THREAD_SANITIZER_TREE
constexpr int kBusyTimeoutMs = 5000 * 15;
#else
constexpr int kBusyTimeoutMs = 5000;
#endif

// Keeps everything up to and including the last slash: "/data/a.db" gives "/data/looks.dat", and a
// bare "a.db" gives "looks.dat", relative to the working directory.
std::string VelmoraDB::LookStorePath(const std::string& cataloguePath) {
  const size_t slash = cataloguePath.find_last_of('/');
  return (slash == std::string::npos ? std::string() : cataloguePath.substr(0, slash + 1)) + "looks.dat";
}

std::string VelmoraDB::WatchStorePath(const std::string& cataloguePath) {
  const size_t slash = cataloguePath.find_last_of('/');
  return (slash == std::string::npos ? std::string() : cataloguePath.substr(0, slash + 1)) + "watched.dat";
}

// Gets the passphrase, probes the file, then opens it. `out` is assigned only on success, so after
// an error the caller's handle is unchanged.
Error VelmoraDB::openDataBase(const std::string& path, std::unique_ptr<sql::DB>* out) {
  std::string passphrase;
  KeySource source;
  Error err = CataloguePassphrase(keyBase_, &passphrase, &source);
  if (err) {
    LOG_ERROR(err.message());
    return err;
  }
  if (!source.warning.empty()) LOG_WARNING(source.warning);
  // The reason of a refusal is dropped: every refused file gets one message.
  if (sql::ProbeEncryptedFile(path)) return Error(kNotCatalogue);
  sql::ConnOptions opts;
  opts.path = path;
  opts.passphrase = passphrase;
  // Has to equal the page size the file was encrypted with, or its pages cannot be decrypted.
  opts.cipher_page_size = 4096;
  opts.busy_timeout_ms = kBusyTimeoutMs;
  std::unique_ptr<sql::DB> db;
  err = sql::DB::Open(opts, &db);
  if (err) {
    LOG_ERROR(err.message());
    return err;
  }
  *out = std::move(db);
  return Error();
}

// Returns nothing because a failure here must not stop Init: the catalogue then works with the
// file types it already has.
void VelmoraDB::completeFileTypes(sql::DB& db) {
  std::vector<std::string> added;
  if (Error err = AddMissingFileTypes(db, &added)) {
    std::string kinds;
    for (const FileTypeRow& r : CatalogueFileTypes()) {
      // Only the kinds flagged as added later are named, since those are the ones an earlier
      // catalogue can lack.
      if (r.added) kinds += std::string(kinds.empty() ? "" : ", ") + r.ext;
    }
    LOG_WARNINGF("the catalogue's file types could not be completed (%s): files of the kinds it lacks among %s "
                 "are not imported",
                 err.message().c_str(), kinds.c_str());
    return;
  }
  if (added.empty()) return;
  std::string names;
  for (const std::string& e : added) names += (names.empty() ? "" : ", ") + e;
  LOG_INFOF("file types added to the catalogue: %s", names.c_str());
}

Error VelmoraDB::loadFileType(const WriteView& v) {
  // Columns are read by position from SELECT *, so the indexes below depend on the column order of
  // the FileType table.
  return queryRows("", v.db(), "SELECT * FROM FileType", {}, [&v](const sql::Stmt& r) {
    FileType t;
    t.FileTypeId = r.Int(0);
    t.FileAttr = FromInt<datalayer::FileAttr>(r.Int(1));
    t.FileType = FromInt<ThumbKind>(r.Int(2));
    t.FileThumb = r.Int(3);
    t.FileChangeType = r.Int(4);
    t.ChangedExtName = r.Text(5);
    t.FileTypeName = r.Text(6);
    t.FileExName = r.Text(7);
    t.FileTypeDetail = r.Text(8);
    v->FileTypes[t.FileTypeId] = t;
  });
}

Error VelmoraDB::loadFileLabel(const WriteView& v) {
  std::vector<FileLabel> labels;
  Error err = queryRows(
      "", v.db(),
      "SELECT FileLabelId, FFileLabel, LabelLevel, CreateMode, CreateTime, ModifyTime, LabelAttr, "
      "LabelType, IsCanDel, SmallIcon, LargeIcon, LabelName,  LabelUUID, LabelDetail FROM FileLabel "
      "ORDER BY FileLabelId",
      {}, [&labels](const sql::Stmt& r) {
        FileLabel l;
        readStoredLabel(r, &l);
        labels.push_back(std::move(l));
      });
  if (err) return err;
  // Counted after the label rows are closed, so no read stays open meanwhile.
  for (FileLabel& l : labels) {
    // Returns no error, so a count that fails does not make the load of the labels fail.
    getLabelOfFileCounts(v, l.FileLabelId, l.LabelType, &l.FileCount, &l.BeginDate, &l.EndDate);
    v->FileLabels[l.FileLabelId] = l;
  }
  return Error();
}

Error VelmoraDB::loadFileRootPaths(const WriteView& v) {
  // Cleared before the query, while the rows gather in a local list that is moved in only on
  // success. After an error the cache is therefore empty, not partly filled.
  v->RootPaths.clear();
  std::vector<RootPath> paths;
  Error err = queryRows("", v.db(), "SELECT * FROM FileLoadPath", {}, [&paths](const sql::Stmt& r) {
    RootPath p;
    p.FileLoadPathId = r.Int(0);
    p.ImportTime = r.Text(1);
    p.FileRPID = r.Int(2);
    p.RFilePath = r.Text(3);
    p.RThumbnailPath = r.Text(4);
    p.FilePath = r.Text(5);
    p.ThumbnailPath = r.Text(6);
    paths.push_back(std::move(p));
  });
  if (err) return err;
  LOG_DEBUG("loadFileRootPaths() query ok");
  v->RootPaths = std::move(paths);
  LOG_DEBUG("loadFileRootPaths() end");
  return Error();
}

// Sets the next id for ordinary labels. The bound keeps ids from kUserLabelEnd upwards out of the
// maximum: with 41 as the highest id below it, the next is 42.
Error VelmoraDB::getMaxFileLabelId(const WriteView& v) {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = prepare("getMaxFileLabelId", v.db(),
                      "SELECT MAX(FileLabelId)FROM FileLabel WHERE FileLabelId<?", &stmt);
  if (err) return err;
  int64_t max = 0;
  bool null = true;
  err = readRows("", *stmt, {kUserLabelEnd}, [&](const sql::Stmt& r) {
    // MAX over no rows still yields one row, holding NULL; this tells an empty range apart, and
    // numbering then starts at 1.
    null = r.IsNull(0);
    max = r.Int(0);
  });
  if (err) return err;
  v->MaxLabelId = null ? 1 : max + 1;
  return Error();
}

Error VelmoraDB::getMaxFileLabelIdForDeviceUpload(const WriteView& v) {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = prepare("getMaxFileLabelIdForDeviceUpload", v.db(),
                      "SELECT MAX(FileLabelId) FROM FileLabel WHERE FileLabelId>=? AND FileLabelId<?",
                      &stmt);
  if (err) return err;
  int64_t max = 0;
  // An empty range yields NULL, which Int reads as 0, so no separate null test is needed to reach
  // kFirstDeviceLabelId below. The lower bound includes the parent row: if it is the only one, the
  // next id is kDeviceParentId + 1.
  err = readRows("", *stmt, {kDeviceParentId, kDeviceLabelEnd},
                 [&](const sql::Stmt& r) { max = r.Int(0); });
  if (err) return err;
  v->MaxLabelIdForDevice = max > kDeviceParentId - 1 ? max + 1 : kFirstDeviceLabelId;
  return Error();
}

// ---- file types ----

Error VelmoraDB::GetFileType(const std::string& name, FileTypeMatch* out) {
  *out = FileTypeMatch();
  // Lowered before the lock is taken, which keeps the locked part to the search alone.
  std::string lower = lowerName(name);
  ReadView v(*this);
  for (const auto& [id, t] : v->FileTypes) {
    const std::string& ext = t.FileExName;
    // The size test comes first so that the index cannot wrap below zero. For "img.jpg" and "jpg"
    // the index is 7 - 3 - 1 = 3, the dot. The stored extension is compared as it is, so it
    // matches only if it is in lower case and has no dot. Types are tried in ascending id, and the
    // first match wins.
    if (lower.size() > ext.size() && lower[lower.size() - ext.size() - 1] == '.' &&
        lower.compare(lower.size() - ext.size(), ext.size(), ext) == 0) {
      out->FileTypeId = t.FileTypeId;
      out->FileAttr = t.FileAttr;
      out->FileType = t.FileType;
      out->FileThumb = t.FileThumb;
      out->FileChangeType = t.FileChangeType;
      out->ChangedExtName = t.ChangedExtName;
      return Error();
    }
  }
  return Error("file type not find in list");
}

std::map<int64_t, FileType> VelmoraDB::GetFileTypes() {
  // The copy is complete before the view releases the lock, so the caller can use the map without
  // one.
  ReadView v(*this);
  return v->FileTypes;
}

Error VelmoraDB::Refesh() {
  // One exclusive view spans the three loads, so readers see the caches before or after the
  // reload, not between. The first failing load ends it, and the caches after it keep their
  // contents.
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    Error err = loadFileType(v);
    if (err) {
      LOG_ERROR(err.message());
      return err;
    }
    err = loadFileLabel(v);
    if (err) {
      LOG_ERROR(err.message());
      return err;
    }
    (void)loadFileRootPaths(v);  // logged there; the cache keeps what was read
    // Noted even when the root paths failed to load, since the cached list has been replaced or
    // emptied either way.
    changes_.NoteRoots();
    return Error();
  });
}

}  // namespace datalayer
