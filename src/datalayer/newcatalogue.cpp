/*
 * Makes an empty encrypted catalogue database at a path where nothing exists yet. The entry point
 * checks the path, creates a temporary file beside it and opens that through the SQL layer with
 * the passphrase. One transaction then lays down the schema, the file types and the built-in
 * labels. Once the connection is gone, the finished file is flushed and hard-linked to its real
 * name, so a half-built catalogue never appears there. Whatever the outcome, the temporary name is
 * removed and the first error met is returned.
 */
#include "datalayer/newcatalogue.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "datalayer/database.h"
#include "datalayer/filetyperows.h"
#include "platform/sql/Conn.h"
#include "platform/sql/Stmt.h"

namespace datalayer {

namespace {

// Tables read by position (MediaFile, FileDetail, FileType, FileLoadPath) keep
// exactly this column order. Texts are TEXT so digits stay texts; every column
// is NOT NULL with a default; engine-given row ids are never reused.
const char kSchema[] = R"SQL(
CREATE TABLE MediaFile (
  FileId INTEGER PRIMARY KEY AUTOINCREMENT,
  FileTypeId INTEGER NOT NULL DEFAULT 0,
  RootPathId INTEGER NOT NULL DEFAULT 0,
  FileName TEXT NOT NULL DEFAULT '',
  FileSource INTEGER NOT NULL DEFAULT 0,
  ImportTime TEXT NOT NULL DEFAULT '',
  CreateTime TEXT NOT NULL DEFAULT '',
  ModifyTime TEXT NOT NULL DEFAULT '',
  FileState INTEGER NOT NULL DEFAULT 0,
  FileSize INTEGER NOT NULL DEFAULT 0,
  FileMD5 TEXT NOT NULL DEFAULT '',
  FilePath TEXT NOT NULL DEFAULT '',
  Isinvalid INTEGER NOT NULL DEFAULT 0,
  Lat INTEGER NOT NULL DEFAULT 0,
  Long INTEGER NOT NULL DEFAULT 0,
  CrtlLevel INTEGER NOT NULL DEFAULT 0,
  ThumbnailPath TEXT NOT NULL DEFAULT '',
  Sketch TEXT NOT NULL DEFAULT '',
  FileDetail TEXT NOT NULL DEFAULT ''
);
CREATE INDEX MediaFile_FileMD5 ON MediaFile(FileMD5);
CREATE INDEX MediaFile_CreateTime ON MediaFile(CreateTime);

CREATE TABLE FileDetail (
  FileDetailId INTEGER PRIMARY KEY AUTOINCREMENT,
  FileId INTEGER NOT NULL DEFAULT 0,
  CreateTime TEXT NOT NULL DEFAULT '',
  ModifyTime TEXT NOT NULL DEFAULT '',
  Title TEXT NOT NULL DEFAULT '',
  Sketch TEXT NOT NULL DEFAULT '',
  FileDetail TEXT NOT NULL DEFAULT ''
);
CREATE INDEX FileDetail_FileId ON FileDetail(FileId);

CREATE TABLE File2FileDetail (
  FileId INTEGER NOT NULL DEFAULT 0,
  FileDetailId INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX File2FileDetail_FileId ON File2FileDetail(FileId);
CREATE INDEX File2FileDetail_FileDetailId ON File2FileDetail(FileDetailId);

CREATE TABLE File2Label (
  FileLabelId INTEGER NOT NULL DEFAULT 0,
  FileId INTEGER NOT NULL DEFAULT 0,
  FileDetailId INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX File2Label_FileLabelId ON File2Label(FileLabelId);
CREATE INDEX File2Label_FileId ON File2Label(FileId);
CREATE INDEX File2Label_FileDetailId ON File2Label(FileDetailId);

CREATE TABLE FileLabel (
  FileLabelId INTEGER PRIMARY KEY NOT NULL,
  FFileLabel INTEGER NOT NULL DEFAULT 0,
  LabelLevel INTEGER NOT NULL DEFAULT 0,
  CreateMode INTEGER NOT NULL DEFAULT 0,
  CreateTime TEXT NOT NULL DEFAULT '',
  ModifyTime TEXT NOT NULL DEFAULT '',
  LabelAttr INTEGER NOT NULL DEFAULT 0,
  LabelType INTEGER NOT NULL DEFAULT 0,
  IsCanDel INTEGER NOT NULL DEFAULT 0,
  SmallIcon TEXT NOT NULL DEFAULT '',
  LargeIcon TEXT NOT NULL DEFAULT '',
  LabelName TEXT NOT NULL DEFAULT '',
  LabelUUID TEXT NOT NULL DEFAULT '',
  LabelDetail TEXT NOT NULL DEFAULT ''
);
CREATE INDEX FileLabel_NameUUID ON FileLabel(LabelName, LabelUUID);

CREATE TABLE FileType (
  FileTypeId INTEGER PRIMARY KEY NOT NULL,
  FileAttr INTEGER NOT NULL DEFAULT 0,
  FileType INTEGER NOT NULL DEFAULT 0,
  FileThumb INTEGER NOT NULL DEFAULT 0,
  FileChangeType INTEGER NOT NULL DEFAULT 0,
  ChangedExtName TEXT NOT NULL DEFAULT '',
  FileTypeName TEXT NOT NULL DEFAULT '',
  FileExName TEXT NOT NULL DEFAULT '' UNIQUE,
  FileTypeDetail TEXT NOT NULL DEFAULT ''
);

CREATE TABLE FileLoadPath (
  FileLoadPathId INTEGER PRIMARY KEY AUTOINCREMENT,
  ImportTime TEXT NOT NULL DEFAULT '',
  FileRPID INTEGER NOT NULL DEFAULT 0,
  RFilePath TEXT NOT NULL DEFAULT '',
  RThumbnailPath TEXT NOT NULL DEFAULT '',
  FilePath TEXT NOT NULL DEFAULT '',
  ThumbnailPath TEXT NOT NULL DEFAULT ''
);

CREATE TABLE LocalClientLoginInfo (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  ClientName TEXT NOT NULL DEFAULT '',
  ClientUUID TEXT NOT NULL DEFAULT '',
  AuthCode TEXT NOT NULL DEFAULT '',
  LoginTime TEXT NOT NULL DEFAULT '',
  Lat INTEGER NOT NULL DEFAULT 0,
  Long INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX LocalClientLoginInfo_ClientUUID ON LocalClientLoginInfo(ClientUUID);

CREATE TABLE LastUploadFileTimestamp (
  FileLableId INTEGER NOT NULL DEFAULT 0,
  ClientUUID TEXT NOT NULL DEFAULT '',
  AlbumName TEXT NOT NULL DEFAULT '',
  LastFileTimestamp TEXT NOT NULL DEFAULT '',
  UploadTimestamp TEXT NOT NULL DEFAULT ''
);
CREATE INDEX LastUploadFileTimestamp_ClientUUID ON LastUploadFileTimestamp(ClientUUID);
)SQL";

// A built-in label as seeded into FileLabel; the columns not held here get fixed values or the
// schema's defaults.
struct LabelRow {
  int64_t id;
  int64_t level;
  const char* name;
};

// The root label stands at level 0 and the three others at level 1. The ids are given explicitly
// because FileLabelId, unlike the AUTOINCREMENT keys, is chosen by the code, and code elsewhere
// can refer to these rows by constant.
const LabelRow kLabels[] = {
    {kRootLabelId, 0, "全部文件"},
    {kUnlabelledParentId, 1, "未分类"},
    {kDeviceParentId, 1, "设备"},
    {kRecycleBinId, 1, "回收站"},
};

// Returns at the first failure without a ROLLBACK: the caller then drops the connection and
// unlinks the file, so nothing of an unfinished transaction is kept. It needs a database without
// these tables, since the CREATE statements have no IF NOT EXISTS.
Error fill(sql::Conn* conn) {
  Error err = conn->ExecText("BEGIN");
  if (err) return err;
  err = conn->ExecText(kSchema);
  if (err) return err;
  std::unique_ptr<sql::Stmt> stmt;
  // The six placeholders take id, attr, kind, thumb, name and ext in that order, so kind lands in
  // the FileType column.
  err = sql::Stmt::Prepare(conn, sql::Lease(),
                           "INSERT INTO FileType(FileTypeId, FileAttr, FileType, FileThumb, "
                           "FileChangeType, ChangedExtName, FileTypeName, FileExName, FileTypeDetail) "
                           "VALUES (?,?,?,?,0,'',?,?,'')",
                           &stmt);
  if (err) return err;
  // FileTypeId is the primary key and FileExName is UNIQUE, so a repeated id or extension in the
  // list fails the whole creation.
  for (const FileTypeRow& t : CatalogueFileTypes()) {
    err = stmt->Exec({t.id, t.attr, t.kind, t.thumb, t.name, t.ext});
    if (err) return err;
  }
  // Each insert statement is released before the next step, so none is still open at COMMIT.
  stmt.reset();
  err = sql::Stmt::Prepare(conn, sql::Lease(),
                           "INSERT INTO FileLabel(FileLabelId, FFileLabel, LabelLevel, CreateMode, "
                           "CreateTime, ModifyTime, LabelName) VALUES (?,0,?,0,?,?,?)",
                           &stmt);
  if (err) return err;
  // Read once, so all the labels carry the same time, as both CreateTime and ModifyTime.
  std::string now = LocalTimeText();
  for (const LabelRow& l : kLabels) {
    err = stmt->Exec({l.id, l.level, now, now, l.name});
    if (err) return err;
  }
  stmt.reset();
  return conn->ExecText("COMMIT");
}

}  // namespace

// The folder of `path` must already exist and be writable, as the temporary file is made in it. A
// default Error means success.
Error CreateCatalogue(const std::string& path, const std::string& passphrase) {
  struct stat st;
  // lstat does not follow links, so even a dangling symbolic link at the path counts as existing.
  if (::lstat(path.c_str(), &st) == 0) return Errorf("%s already exists", path.c_str());
  if (errno != ENOENT) return Errorf("%s: %s", path.c_str(), std::strerror(errno));

  // Built beside the target under a temporary name, then linked into place,
  // which fails rather than replace anything that appeared meanwhile.
  std::string tmp = path + ".new-XXXXXX";
  // mkostemp overwrites the six X's in place, so `tmp` names the real file from here on, for
  // example "cat.db" gives something like "cat.db.new-a1B2c3". Only the name is needed, as the
  // engine opens the file itself.
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Errorf("cannot create a file beside %s: %s", path.c_str(), std::strerror(errno));
  ::close(fd);

  Error err;
  {
    // The block ends the connection's life before the file is flushed, linked and its temporary
    // names removed.
    sql::ConnOptions opts;
    opts.path = tmp;
    opts.passphrase = passphrase;
    opts.create = true;
    std::unique_ptr<sql::Conn> conn;
    err = sql::Conn::Open(opts, &conn);
    if (!err) err = fill(conn.get());
  }
  if (!err) {
    // The flush comes before the link, so the contents are sent to disk before the final name
    // exists.
    int fsync_fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fsync_fd >= 0) {
      ::fsync(fsync_fd);
      ::close(fsync_fd);
    }
    if (::link(tmp.c_str(), path.c_str()) != 0) {
      // EEXIST means something took the path after the lstat above; it gets the same message as
      // that check.
      err = errno == EEXIST ? Errorf("%s already exists", path.c_str())
                            : Errorf("cannot create %s: %s", path.c_str(), std::strerror(errno));
    }
  }
  ::unlink(tmp.c_str());
  ::unlink((tmp + "-journal").c_str());
  // After a successful link, removing the temporary name leaves the data reachable under `path`,
  // since both names were the same inode.
  return err;
}

}  // namespace datalayer
