/*
 * Keeps pairs of root and sub-path in an encrypted SQLite file. Open tries openFile, and on a
 * failure moves the file away and tries once more. openFile fills `db_` only as its last step, so
 * a null `db_` means there is no usable store, and Load, Add and RemoveRoot check for that first.
 */
#include "datalayer/watchlist.h"

#include "datalayer/setaside.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "platform/sql/Stmt.h"

namespace datalayer {

namespace {

constexpr const char* kNotOpen = "the list of watched folders is not open";

}  // namespace

Error WatchStore::Open(const std::string& path, const std::string& passphrase) {
  Error err = openFile(path, passphrase);
  if (!err) return Error();
  // openFile leaves `db_` alone when it fails, so a connection from an earlier Open could remain;
  // it is closed before the file is renamed.
  db_.reset();
  std::string aside;
  if (SetAsideDamaged(path, &aside)) {
    LOG_WARNINGF("the list of watched folders %s cannot be used (%s) nor set aside: no folder is watched",
                 vlog::Quote(path).c_str(), err.message().c_str());
    return err;
  }
  LOG_WARNINGF("the list of watched folders %s could not be used (%s): set aside as %s and made anew; "
               "folders are watched again as they are imported again",
               vlog::Quote(path).c_str(), err.message().c_str(), vlog::Quote(aside).c_str());
  err = openFile(path, passphrase);
  if (err) {
    db_.reset();
    LOG_WARNINGF("the list of watched folders %s cannot be made (%s): no folder is watched",
                 vlog::Quote(path).c_str(), err.message().c_str());
  }
  return err;
}

Error WatchStore::openFile(const std::string& path, const std::string& passphrase) {
  sql::ConnOptions opts;
  opts.path = path;
  opts.passphrase = passphrase;
  opts.cipher_page_size = 4096;
  opts.create = true;
  std::unique_ptr<sql::DB> db;
  if (Error err = sql::DB::Open(opts, &db)) return err;
  int64_t version = -1;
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
  // SQLite reports 0 for a new file, so 0 means the table is still to be made; 1 goes straight on,
  // and 2 was refused above.
  if (version == 0) {
    std::unique_ptr<sql::Tx> tx;
    Error err = db->Begin(true, &tx);
    if (err) return err;
    // Both steps share one transaction: a table committed without its version would make CREATE
    // TABLE fail at the next Open. The number written must match kSchemaVersion.
    const char* const steps[] = {
        "CREATE TABLE Watched (Id INTEGER PRIMARY KEY, Root TEXT NOT NULL, Sub TEXT NOT NULL, UNIQUE (Root, Sub))",
        "PRAGMA user_version = 1"};
    for (const char* text : steps) {
      std::unique_ptr<sql::Stmt> st;
      err = tx->Prepare(text, &st);
      if (!err) err = st->Exec({});
      if (err) return err;
    }
    if ((err = tx->Commit())) return err;
  }
  db_ = std::move(db);
  return Error();
}

Error WatchStore::Load(std::vector<WatchedFolder>* out) {
  out->clear();
  if (!db_) return Error(kNotOpen);
  std::unique_ptr<sql::Stmt> st;
  Error err = db_->Prepare("SELECT Root, Sub FROM Watched ORDER BY Id", &st);
  if (!err) err = st->Query({});
  while (!err && st->Next()) out->push_back({st->Text(0), st->Text(1)});
  if (!err) err = st->err();
  // A read that breaks off part way gives no folders, not a partial list.
  if (err) out->clear();
  return err;
}

Error WatchStore::Add(const WatchedFolder& f) {
  if (!db_) return Error(kNotOpen);
  // The UNIQUE pair makes a repeated insert a no-op, so the folder keeps its Id and its place in
  // Load's order.
  return db_->Exec("INSERT OR IGNORE INTO Watched (Root, Sub) VALUES (?, ?)", {f.Root, f.Sub});
}

Error WatchStore::RemoveRoot(const std::string& root) {
  if (!db_) return Error(kNotOpen);
  // Matches the root exactly, whatever the Sub: removing "/a" leaves a root "/a/b" alone.
  return db_->Exec("DELETE FROM Watched WHERE Root = ?", {root});
}

}  // namespace datalayer
