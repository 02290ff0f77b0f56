/*
 * Records how a file looked on disk (size, times, inode, file system) and keeps those looks in a
 * separate SQLite file, so that a later look can be compared without reading the file's content.
 * LookOf builds a look from a file status and SameLook compares two. Open has to succeed first: it
 * sets db_, and the methods that read or write rows return an error while db_ is null. Put writes
 * rows, LoadRoot and LoadAll read them back into maps, and failures of these go through
 * noteFailure, which shares one warned_ flag.
 */
#include "datalayer/looks.h"

#include "datalayer/setaside.h"
#include "datalayer/statements.h"
#include "platform/drive/FileSystemIds.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"

namespace datalayer {

namespace {

constexpr const char* kNotOpen = "the store of looks is not open";

// The seconds are widened before the multiplication, so it is done in 64 bits. 2 s and 5 ns give
// 2000000005.
int64_t Nanos(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The order is a contract: ReadRow reads these columns by position and Put binds its ten values in
// the same order, so a change here has to be made in both.
constexpr const char* kColumns = "FileId, RootPathId, RelPath, FileMD5, Size, ModifyNs, ChangeNs, Inode, FsId, Weak";

LookRecord ReadRow(const sql::Stmt& r) {
  LookRecord rec;
  rec.FileId = r.Int(0);
  rec.RootPathId = r.Int(1);
  rec.RelPath = r.Text(2);
  rec.FileMD5 = r.Text(3);
  rec.look.size = r.Int(4);
  rec.look.modifyNs = r.Int(5);
  rec.look.changeNs = r.Int(6);
  rec.look.inode = r.Int(7);
  rec.look.fsId = r.Text(8);
  rec.look.weak = r.Int(9) != 0;
  return rec;
}

// The schema of each version, applied in turn from the file's user_version.
const char* const kUpgrades[] = {
    // 0 -> 1
    "CREATE TABLE Look (FileId INTEGER PRIMARY KEY, RootPathId INTEGER NOT NULL, RelPath TEXT NOT NULL, "
    "FileMD5 TEXT NOT NULL, Size INTEGER NOT NULL, ModifyNs INTEGER NOT NULL, ChangeNs INTEGER NOT NULL, "
    "Inode INTEGER NOT NULL, FsId TEXT NOT NULL, Weak INTEGER NOT NULL, UNIQUE (RootPathId, RelPath));"
    "CREATE TABLE Mark (Key TEXT PRIMARY KEY);",
};
// Entry v leads from version v to v + 1, so the upgrade loop stays inside the array only while the
// entry count equals kSchemaVersion.
static_assert(sizeof kUpgrades / sizeof kUpgrades[0] == LookStore::kSchemaVersion);

}  // namespace

FileLook LookOf(const platform::fs::FileStatus& st, platform::drive::FileSystemIds& ids) {
  FileLook l;
  l.size = static_cast<int64_t>(st.size);
  l.modifyNs = Nanos(st.modify_time);
  l.changeNs = Nanos(st.change_time);
  // An inode above the signed range turns negative, which does no harm because inodes are only
  // tested for equality.
  l.inode = static_cast<int64_t>(st.inode);
  const platform::drive::FileSystemIdentity fsi = ids.Of(st.dev_major, st.dev_minor);
  l.fsId = fsi.id;
  l.weak = fsi.weak;
  return l;
}

bool SameLook(const FileLook& a, const FileLook& b) {
  // An empty fsId matches nothing, not even another empty one. Testing a alone is enough, since an
  // empty b then differs from it.
  if (a.fsId.empty() || a.fsId != b.fsId || a.size != b.size || a.modifyNs != b.modifyNs) return false;
  // One weak side is enough to leave change time and inode out. With equal size, modify time and
  // fsId, inodes 7 and 9 count as the same look if either is weak, and as different otherwise.
  if (a.weak || b.weak) return true;
  return a.changeNs == b.changeNs && a.inode == b.inode;
}

// Tries the file as it is, then once more after setting a failed one aside. When an error is
// returned, db_ is null and *made is not written.
Error LookStore::Open(const std::string& path, const std::string& passphrase, bool* made) {
  bool isNew = false;
  path_ = path;
  Error err = openFile(path, passphrase, &isNew);
  if (err) {
    db_.reset();
    std::string aside;
    if (SetAsideDamaged(path, &aside)) {
      LOG_WARNINGF("the store of looks %s cannot be used (%s) nor set aside: every file is read",
                   vlog::Quote(path).c_str(), err.message().c_str());
      return err;
    }
    LOG_WARNINGF("the store of looks %s could not be used (%s): set aside as %s and made anew; "
                 "the next import reads the files once more",
                 vlog::Quote(path).c_str(), err.message().c_str(), vlog::Quote(aside).c_str());
    err = openFile(path, passphrase, &isNew);
    if (err) {
      db_.reset();
      LOG_WARNINGF("the store of looks %s cannot be made (%s): every file is read", vlog::Quote(path).c_str(),
                   err.message().c_str());
      return err;
    }
    // kSeededMark is set only on this path, not for a file that was simply absent. Failing to set
    // it does not fail Open.
    isNew = true;
    (void)SetMark(kSeededMark);
  }
  if (made != nullptr) *made = isNew;
  return Error();
}

// Works on a local connection and hands it to db_ only after the version test, the check and all
// upgrades, so db_ never holds a half-prepared store. Existence is tested before opening, because
// opening creates the file.
Error LookStore::openFile(const std::string& path, const std::string& passphrase, bool* made) {
  *made = !platform::fs::Exists(path);
  sql::ConnOptions opts;
  opts.path = path;
  opts.passphrase = passphrase;
  opts.cipher_page_size = 4096;
  opts.cache_kib = 8192;
  opts.create = true;
  std::unique_ptr<sql::DB> db;
  if (Error err = sql::DB::Open(opts, &db)) return err;
  int64_t version = -1;
  std::string check;
  {
    std::unique_ptr<sql::Stmt> st;
    Error err = db->Prepare("PRAGMA user_version", &st);
    if (!err) err = st->Query({});
    if (!err && st->Next()) version = st->Int(0);
    if (!err) err = st->err();
    if (err) return err;
  }
  if (version < 0 || version > kSchemaVersion)
    return Error("schema version " + std::to_string(version) + " is not one this service knows");
  {
    std::unique_ptr<sql::Stmt> st;
    Error err = db->Prepare("PRAGMA quick_check", &st);
    if (!err) err = st->Query({});
    if (!err && st->Next()) check = st->Text(0);
    if (!err) err = st->err();
    if (err) return err;
    if (check != "ok") return Error("its check says " + check);
  }
  // Each step commits its schema change together with the new user_version, so a step that fails
  // leaves the file at the version before it.
  for (int64_t v = version; v < kSchemaVersion; ++v) {
    std::unique_ptr<sql::Tx> tx;
    Error err = db->Begin(true, &tx);
    if (err) return err;
    // One statement a step: a transaction's statements are prepared one by one.
    std::string text = kUpgrades[v];
    size_t from = 0;
    // Splits at every semicolon, so no upgrade text may hold one inside a literal or a trigger
    // body. "A;B;" gives A, then B, and ends with from at the text's size.
    while (!err && from < text.size()) {
      size_t end = text.find(';', from);
      if (end == std::string::npos) end = text.size();
      const std::string one = text.substr(from, end - from);
      from = end + 1;
      if (one.empty()) continue;
      std::unique_ptr<sql::Stmt> st;
      err = tx->Prepare(one, &st);
      if (!err) err = st->Exec({});
    }
    if (!err) {
      std::unique_ptr<sql::Stmt> st;
      err = tx->Prepare("PRAGMA user_version = " + std::to_string(v + 1), &st);
      if (!err) err = st->Exec({});
    }
    if (err) return err;
    if ((err = tx->Commit())) return err;
  }
  db_ = std::move(db);
  return Error();
}

// Only the first failure of this object is logged as a warning; later ones, whichever method they
// come from, go to the debug log. The error is handed back so that callers can return it directly.
Error LookStore::noteFailure(const char* what, const Error& err) {
  if (!warned_.exchange(true)) {
    LOG_WARNINGF("the store of looks: %s failed (%s); the files concerned are read at the next import", what,
                 err.message().c_str());
  } else {
    LOG_DEBUGF("the store of looks: %s failed (%s)", what, err.message().c_str());
  }
  return err;
}

// Keyed by RelPath, which the table keeps unique within a root, so emplace drops no row. A read
// that fails midway leaves the map empty rather than partial.
Error LookStore::LoadRoot(int64_t rootPathId, std::unordered_map<std::string, LookRecord>* out) {
  out->clear();
  if (!db_) return Error(kNotOpen);
  std::unique_ptr<sql::Stmt> st;
  Error err = db_->Prepare(std::string("SELECT ") + kColumns + " FROM Look WHERE RootPathId = ?", &st);
  if (!err) err = st->Query({static_cast<long long>(rootPathId)});
  while (!err && st->Next()) {
    LookRecord rec = ReadRow(*st);
    // Copied, because rec is moved into the map in the same call and keeps its own RelPath.
    std::string key = rec.RelPath;
    out->emplace(std::move(key), std::move(rec));
  }
  if (!err) err = st->err();
  if (err) {
    out->clear();
    return noteFailure("reading a root's looks", err);
  }
  return Error();
}

Error LookStore::LoadAll(std::unordered_map<int64_t, LookRecord>* out) {
  out->clear();
  if (!db_) return Error(kNotOpen);
  std::unique_ptr<sql::Stmt> st;
  Error err = db_->Prepare(std::string("SELECT ") + kColumns + " FROM Look", &st);
  if (!err) err = st->Query({});
  while (!err && st->Next()) {
    LookRecord rec = ReadRow(*st);
    const int64_t id = rec.FileId;
    out->emplace(id, std::move(rec));
  }
  if (!err) err = st->err();
  if (err) {
    out->clear();
    return noteFailure("reading the looks", err);
  }
  return Error();
}

// Writes all rows or none. REPLACE also removes a row that clashes on root and path: putting file
// 9 where file 7 was stored deletes the row of file 7.
Error LookStore::Put(const std::vector<LookRecord>& rows) {
  if (!db_) return Error(kNotOpen);
  if (rows.empty()) return Error();
  std::unique_ptr<sql::Tx> tx;
  Error err = db_->Begin(true, &tx);
  if (!err) {
    std::unique_ptr<sql::Stmt> st;
    err = tx->Prepare(std::string("INSERT OR REPLACE INTO Look (") + kColumns + ") VALUES (?,?,?,?,?,?,?,?,?,?)",
                      &st);
    for (size_t i = 0; !err && i < rows.size(); ++i) {
      const LookRecord& r = rows[i];
      err = st->Exec({static_cast<long long>(r.FileId), static_cast<long long>(r.RootPathId), r.RelPath,
                      r.FileMD5, static_cast<long long>(r.look.size), static_cast<long long>(r.look.modifyNs),
                      static_cast<long long>(r.look.changeNs), static_cast<long long>(r.look.inode), r.look.fsId,
                      r.look.weak ? 1 : 0});
    }
    // Released before the commit, so the insert is no longer open on the transaction when it ends.
    st.reset();
    if (!err) err = tx->Commit();
  }
  if (err) return noteFailure("keeping looks", err);
  return Error();
}

Error LookStore::RemoveFiles(const std::vector<int64_t>& fileIds) {
  if (!db_) return Error(kNotOpen);
  constexpr size_t kPerStatement = 500;
  // 1200 ids are deleted as 500, 500 and 200. Each part stands alone, so a failure leaves the
  // earlier parts deleted.
  for (size_t at = 0; at < fileIds.size(); at += kPerStatement) {
    sql::Args args;
    const size_t n = std::min(kPerStatement, fileIds.size() - at);
    const std::string text = "DELETE FROM Look WHERE FileId IN (" + inList(fileIds, at, n, &args) + ")";
    if (Error err = db_->Exec(text, args)) return noteFailure("forgetting deleted files", err);
  }
  return Error();
}

Error LookStore::RootMoved(int64_t rootPathId) {
  if (!db_) return Error(kNotOpen);
  const sql::Args args{static_cast<long long>(rootPathId)};
  // Weak looks are compared without inode and change time, so a different file at the same
  // relative path could pass for the old one; the other rows stay.
  if (Error err = db_->Exec("DELETE FROM Look WHERE RootPathId = ? AND Weak != 0", args))
    return noteFailure("following a root path's change", err);
  return Error();
}

Error LookStore::RemoveRoot(int64_t rootPathId) {
  if (!db_) return Error(kNotOpen);
  if (Error err = db_->Exec("DELETE FROM Look WHERE RootPathId = ?", {static_cast<long long>(rootPathId)}))
    return noteFailure("forgetting a root path", err);
  return Error();
}

// Unlike the other readers, a failed query is returned without being logged here.
Error LookStore::GetMark(const std::string& key, bool* set) {
  *set = false;
  if (!db_) return Error(kNotOpen);
  std::unique_ptr<sql::Stmt> st;
  Error err = db_->Prepare("SELECT 1 FROM Mark WHERE Key = ?", &st);
  if (!err) err = st->Query({key});
  if (!err && st->Next()) *set = true;
  if (!err) err = st->err();
  return err;
}

Error LookStore::SetMark(const std::string& key) {
  if (!db_) return Error(kNotOpen);
  // Setting a mark that is already there succeeds and changes nothing.
  if (Error err = db_->Exec("INSERT OR IGNORE INTO Mark (Key) VALUES (?)", {key})) return noteFailure("a mark", err);
  return Error();
}

}  // namespace datalayer
