// VelmoraDB: opening, the caches and counters, the file-type lookup and the
// conventions shared by every operation.
#include "datalayer/database.h"

#include <locale.h>
#include <wctype.h>

#include <ctime>
#include <mutex>

#include "datalayer/labelrow.h"
#include "datalayer/passphrase.h"
#include "platform/base/Utf8.h"
#include "platform/log/Log.h"
#include "platform/sql/FileProbe.h"

namespace datalayer {

namespace {

const char kNotCatalogue[] = "不是正确的数据库!";

std::string formatLocalTime(const char* fmt) {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, fmt, &tm);
  return buf;
}

// Unicode lower-casing of a UTF-8 name; bytes that are not valid UTF-8 are
// kept as they are (Linux file names are bytes).
std::string lowerName(const std::string& name) {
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

// ---- conventions ----

Error VelmoraDB::notOpenError() { return Error("catalogue is not open"); }

Error VelmoraDB::logFailure(const char* op, const char* what, const Error& err) {
  if (op == nullptr || *op == '\0') {
    LOG_ERROR(err.message());
  } else {
    LOG_ERRORF("%s%s%s", op, what, err.message().c_str());
  }
  return err;
}

Error VelmoraDB::prepare(const char* op, sql::Querier& q, const std::string& text,
                         std::unique_ptr<sql::Stmt>* out) {
  Error err = q.Prepare(text, out);
  if (err) return logFailure(op, ",Prepare:", err);
  return Error();
}

Error VelmoraDB::readRows(const char* op, sql::Stmt& stmt, const sql::Args& args,
                          const std::function<void(const sql::Stmt&)>& onRow) {
  Error err = stmt.Query(args);
  if (err) return logFailure(op, ",exec:", err);
  while (stmt.Next()) onRow(stmt);
  if (stmt.err()) return logFailure(op, ",exec:", stmt.err());
  return Error();
}

Error VelmoraDB::queryRows(const char* op, sql::Querier& q, const std::string& text,
                           const sql::Args& args,
                           const std::function<void(const sql::Stmt&)>& onRow) {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = prepare(op, q, text, &stmt);
  if (err) return err;
  return readRows(op, *stmt, args, onRow);
}

Error VelmoraDB::execStmt(const char* op, sql::Querier& q, const std::string& text,
                          const sql::Args& args, sql::ExecResult* result) {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = prepare(op, q, text, &stmt);
  if (err) return err;
  err = stmt->Exec(args, result);
  if (err) return logFailure(op, ",exec:", err);
  return Error();
}

Error VelmoraDB::beginTransaction(const char* op, std::unique_ptr<sql::Tx>* tx) {
  Error err = DBHandle->Begin(/*immediate=*/true, tx);
  if (err) return logFailure(op, ",db.DBHandle.Begin():", err);
  return Error();
}

void VelmoraDB::finishTransaction(const char* op, sql::Tx* tx, Error* err) {
  if (*err) {
    tx->Rollback();  // its own failure is of no further use
    return;
  }
  Error commit = tx->Commit();
  if (commit) *err = logFailure(op, ",tx.Commit():", commit);
}

// ---- opening ----

Error VelmoraDB::Init(const std::string& path) {
  std::unique_lock<std::shared_mutex> lock(DBLock);
  if (IsOpen) return Error("catalogue is already open");
  FileTypes.clear();
  FileLabels.clear();
  RootPaths.clear();
  Error err = openDataBase(path);
  if (!err) {
    DBPath = path;
    err = loadFileType();
  }
  if (!err) err = loadFileLabel();
  if (!err) {
    (void)loadFileRootPaths();  // logged there; the cache keeps what was read
    err = getMaxFileLabelId();
  }
  if (!err) err = getMaxFileLabelIdForDeviceUpload();
  if (err) {
    // Not open for good: the cache readers see empty caches.
    FileTypes.clear();
    FileLabels.clear();
    RootPaths.clear();
    DBHandle.reset();
    return err;
  }
  IsOpen = true;
  return Error();
}

Error VelmoraDB::openDataBase(const std::string& path) {
  std::string passphrase;
  Error err = CataloguePassphrase(keyBase_, &passphrase);
  if (err) {
    LOG_ERROR(err.message());
    return err;
  }
  // The reason of a refusal is dropped: every refused file gets one message.
  if (sql::ProbeEncryptedFile(path)) return Error(kNotCatalogue);
  sql::ConnOptions opts;
  opts.path = path;
  opts.passphrase = passphrase;
  opts.cipher_page_size = 4096;
  opts.busy_timeout_ms = 5000;
  std::unique_ptr<sql::DB> db;
  err = sql::DB::Open(opts, &db);
  if (err) {
    LOG_ERROR(err.message());
    return err;
  }
  DBHandle = std::move(db);
  return Error();
}

Error VelmoraDB::loadFileType() {
  return queryRows("", *DBHandle, "SELECT * FROM FileType", {}, [this](const sql::Stmt& r) {
    FileType t;
    t.FileTypeId = r.Int(0);
    t.FileAttr = r.Int(1);
    t.FileType = r.Int(2);
    t.FileThumb = r.Int(3);
    t.FileChangeType = r.Int(4);
    t.ChangedExtName = r.Text(5);
    t.FileTypeName = r.Text(6);
    t.FileExName = r.Text(7);
    t.FileTypeDetail = r.Text(8);
    FileTypes[t.FileTypeId] = t;
  });
}

Error VelmoraDB::loadFileLabel() {
  std::vector<FileLabel> labels;
  Error err = queryRows(
      "", *DBHandle,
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
    getLabelOfFileCounts(l.FileLabelId, l.LabelType, &l.FileCount, &l.BeginDate, &l.EndDate);
    FileLabels[l.FileLabelId] = l;
  }
  return Error();
}

Error VelmoraDB::loadFileRootPaths() {
  RootPaths.clear();
  std::vector<RootPath> paths;
  Error err = queryRows("", *DBHandle, "SELECT * FROM FileLoadPath", {}, [&paths](const sql::Stmt& r) {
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
  RootPaths = std::move(paths);
  LOG_DEBUG("loadFileRootPaths() end");
  return Error();
}

Error VelmoraDB::getMaxFileLabelId() {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = prepare("getMaxFileLabelId", *DBHandle,
                      "SELECT MAX(FileLabelId)FROM FileLabel WHERE FileLabelId<?", &stmt);
  if (err) return err;
  int64_t max = 0;
  bool null = true;
  err = readRows("", *stmt, {kUserLabelEnd}, [&](const sql::Stmt& r) {
    null = r.IsNull(0);
    max = r.Int(0);
  });
  if (err) return err;
  MaxLabelId = null ? 1 : max + 1;
  return Error();
}

Error VelmoraDB::getMaxFileLabelIdForDeviceUpload() {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = prepare("getMaxFileLabelIdForDeviceUpload", *DBHandle,
                      "SELECT MAX(FileLabelId) FROM FileLabel WHERE FileLabelId>=? AND FileLabelId<?",
                      &stmt);
  if (err) return err;
  int64_t max = 0;
  err = readRows("", *stmt, {kDeviceParentId, kDeviceLabelEnd},
                 [&](const sql::Stmt& r) { max = r.Int(0); });
  if (err) return err;
  MaxLabelIdForDevice = max > kDeviceParentId - 1 ? max + 1 : kFirstDeviceLabelId;
  return Error();
}

// ---- file types ----

Error VelmoraDB::GetFileType(const std::string& name, FileTypeMatch* out) {
  *out = FileTypeMatch();
  std::string lower = lowerName(name);
  std::shared_lock<std::shared_mutex> lock(DBLock);
  for (const auto& [id, t] : FileTypes) {
    const std::string& ext = t.FileExName;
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
  std::shared_lock<std::shared_mutex> lock(DBLock);
  return FileTypes;
}

Error VelmoraDB::Refesh() {
  if (!IsOpen) return notOpenError();
  std::unique_lock<std::shared_mutex> lock(DBLock);
  Error err = loadFileType();
  if (err) {
    LOG_ERROR(err.message());
    return err;
  }
  err = loadFileLabel();
  if (err) {
    LOG_ERROR(err.message());
    return err;
  }
  (void)loadFileRootPaths();  // logged there; the cache keeps what was read
  return Error();
}

}  // namespace datalayer
