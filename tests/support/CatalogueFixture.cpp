/*
 * Builds a real catalogue in a temporary folder and gives tests ways to seed and read it. The
 * constructor creates the file, derives its passphrase a second time and opens one long-lived
 * sql::DB, which the seeding, query and dump helpers share. Connect and the one-argument Exec
 * instead open a connection of their own from the same path and passphrase. Create and Exec hand
 * their Error to the caller, while the seeding and query helpers report it through ADD_FAILURE and
 * carry on.
 */
#include "support/CatalogueFixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "datalayer/newcatalogue.h"
#include "datalayer/passphrase.h"
#include "platform/sql/DB.h"

namespace testutil {

CatalogueFixture::CatalogueFixture() {
  path_ = dir_ / "dat/file.dat";
  // Puts a file under dat first, so that the folder is there when Create writes file.dat into it.
  WriteFile(dir_ / "dat/.keep", "");
  Error made = Create(path_);
  if (made) ADD_FAILURE() << made.message();
  // Must use the same key base as Create did. Create strips two path parts from <dir>/dat/file.dat
  // and arrives at <dir>, which is dir_.path().
  Error key = datalayer::CataloguePassphrase(dir_.path(), &passphrase_);
  if (key) ADD_FAILURE() << key.message();
  sql::ConnOptions opts;
  opts.path = path_;
  opts.passphrase = passphrase_;
  std::unique_ptr<sql::DB> db;
  Error err = sql::DB::Open(opts, &db);
  if (err) ADD_FAILURE() << err.message();
  db_ = db.release();
}

Error CatalogueFixture::Create(const std::string& path, const std::string& base) {
  // Made in-process as the creation tool makes it, with the key of `base`
  // (default: the folder above the file's folder) when one is there, else the
  // built-in value: a catalogue from before key files, which the service
  // still opens. The tool's own key file is tested with the tool.
  std::string passphrase;
  std::string keyBase = base;
  // Strips the file name, then its folder: "/t/x/dat/file.dat" gives folder "/t/x/dat" and key
  // base "/t/x". With too few parts it falls back to the current folder, so "dat/file.dat" and
  // "file.dat" both give ".".
  if (keyBase.empty()) {
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    size_t up = folder.rfind('/');
    keyBase = up == std::string::npos ? "." : folder.substr(0, up);
  }
  Error err = datalayer::CataloguePassphrase(keyBase, &passphrase);
  if (err) return err;
  return datalayer::CreateCatalogue(path, passphrase);
}

// The fixture owns db_. This body runs before the members are destroyed, so the database is closed
// before dir_ goes.
CatalogueFixture::~CatalogueFixture() { delete db_; }

std::unique_ptr<sql::Conn> CatalogueFixture::Connect() {
  sql::ConnOptions opts;
  opts.path = path_;
  opts.passphrase = passphrase_;
  std::unique_ptr<sql::Conn> conn;
  Error err = sql::Conn::Open(opts, &conn);
  if (err) ADD_FAILURE() << err.message();
  return conn;
}

// The connection lasts for this call only, so temporary tables or a transaction left open do not
// carry over to the next call.
Error CatalogueFixture::Exec(const std::string& text) {
  sql::ConnOptions opts;
  opts.path = path_;
  opts.passphrase = passphrase_;
  std::unique_ptr<sql::Conn> conn;
  Error err = sql::Conn::Open(opts, &conn);
  if (err) return err;
  return conn->ExecText(text.c_str());
}

Error CatalogueFixture::Exec(const std::string& text, const sql::Args& args) {
  return db_->Exec(text, args);
}

int64_t CatalogueFixture::QueryInt(const std::string& text, const sql::Args& args) {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = db_->Prepare(text, &stmt);
  // Runs only after a successful Prepare, so err keeps the first failure and stmt is not used
  // without a statement.
  if (!err) err = stmt->Query(args);
  if (err) {
    ADD_FAILURE() << text << ": " << err.message();
    return 0;
  }
  // A missing row and a stored 0 look the same to the caller.
  int64_t v = stmt->Next() ? stmt->Int(0) : 0;
  return v;
}

std::string CatalogueFixture::QueryText(const std::string& text, const sql::Args& args) {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = db_->Prepare(text, &stmt);
  if (!err) err = stmt->Query(args);
  if (err) {
    ADD_FAILURE() << text << ": " << err.message();
    return "";
  }
  return stmt->Next() ? stmt->Text(0) : "";
}

// Rows are sorted by rowid, so equal contents give equal text and two dumps can be compared as
// strings. A table that cannot be read adds an error line instead of ending the dump.
std::string CatalogueFixture::Dump() {
  static const char* kTables[] = {"MediaFile", "FileDetail", "File2FileDetail",
                                  "File2Label", "FileLabel", "FileType",
                                  "FileLoadPath", "LocalClientLoginInfo", "LastUploadFileTimestamp"};
  std::string out;
  for (const char* t : kTables) {
    out += std::string("[") + t + "]\n";
    std::unique_ptr<sql::Stmt> stmt;
    Error err = db_->Prepare(std::string("SELECT * FROM ") + t + " ORDER BY rowid", &stmt);
    if (!err) err = stmt->Query({});
    if (err) {
      out += "error: " + err.message() + "\n";
      continue;
    }
    while (stmt->Next()) {
      // Each value is followed by a bar: a row of 1 and a.jpg becomes "1|a.jpg|".
      for (int c = 0; c < stmt->columns(); ++c) out += stmt->Text(c) + "|";
      out += "\n";
    }
  }
  // SQLite keeps the highest AUTOINCREMENT value here, so a row that was inserted and then deleted
  // still shows as a difference.
  out += "[sequence]\n" + QueryText("SELECT group_concat(name || '=' || seq) FROM sqlite_sequence");
  return out;
}

int64_t CatalogueFixture::AddFile(const std::string& createTime, int64_t state, const std::string& md5,
                                  int64_t rootPathId, int64_t typeId) {
  ++seq_;
  std::string name = "f" + std::to_string(seq_) + ".jpg";
  // Pads the counter to 32 characters, so that files get distinct digests by default: the 12th
  // file gets 30 zeros and "12". Pass md5 to give two files the same digest.
  std::string digest = md5.empty() ? std::string(32 - std::to_string(seq_).size(), '0') + std::to_string(seq_) : md5;
  sql::ExecResult res;
  Error err = db_->Exec(
      "INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, ImportTime, CreateTime, ModifyTime, "
      "FileState, FileSize, FileMD5, FilePath, ThumbnailPath) VALUES (?,?,?,?,?,?,?,?,?,?,?)",
      {typeId, rootPathId, name, "2020-01-01 00:00:00", createTime, createTime, state, 100, digest,
       "/" + name, "/" + digest + ".png"},
      &res);
  if (err) ADD_FAILURE() << err.message();
  // Saved now because the FileDetail insert below overwrites res. After that insert,
  // res.last_insert_id is the detail's id, which the link row needs.
  int64_t fileId = res.last_insert_id;
  err = db_->Exec("INSERT INTO FileDetail(FileId, CreateTime, ModifyTime) VALUES (?,?,?)",
                  {fileId, "20200101000000", "20200101000000"}, &res);
  if (err) ADD_FAILURE() << err.message();
  err = db_->Exec("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)",
                  {fileId, res.last_insert_id});
  if (err) ADD_FAILURE() << err.message();
  return fileId;
}

int64_t CatalogueFixture::DetailOf(int64_t fileId) {
  return QueryInt("SELECT FileDetailId FROM File2FileDetail WHERE FileId=?", {fileId});
}

// The file needs its File2FileDetail row first, as AddFile writes it, because DetailOf gives 0
// when there is none.
void CatalogueFixture::Link(int64_t labelId, int64_t fileId) {
  Error err = db_->Exec("INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) VALUES (?,?,?)",
                        {labelId, fileId, DetailOf(fileId)});
  if (err) ADD_FAILURE() << err.message();
}

void CatalogueFixture::AddLabel(int64_t id, int64_t parent, int64_t type, const std::string& name,
                                const std::string& uuid) {
  // The level is stored as 1 whatever the parent is, and the caller picks the id so that Link can
  // name it.
  Error err = db_->Exec(
      "INSERT INTO FileLabel(FileLabelId, FFileLabel, LabelLevel, CreateTime, ModifyTime, LabelType, "
      "LabelName, LabelUUID) VALUES (?,?,?,?,?,?,?,?)",
      {id, parent, 1, "2020-01-01 00:00:00", "2020-01-01 00:00:00", type, name, uuid});
  if (err) ADD_FAILURE() << err.message();
}

}  // namespace testutil
