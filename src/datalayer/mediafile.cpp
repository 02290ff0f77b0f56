// Media-file reads: the full listing, the lookup by file id and the lookup by
// content digest. Each turns MediaFile rows into FileInfo records whose paths
// are joined to the cached root path, so each holds DBLock shared from before
// its statement until its rows are closed.
#include <mutex>

#include "datalayer/database.h"
#include "platform/log/Log.h"

namespace datalayer {

namespace {

// The 19 MediaFile columns, in table order, starting at column 0. Columns 17
// and 18 (the row's own Sketch and FileDetail) are read only when asked: the
// reads joined with a detail take those fields from the detail instead.
void readMediaColumns(const sql::Stmt& r, bool ownSketch, FileInfo* f) {
  f->FileId = r.Int(0);
  f->FileTypeId = r.Int(1);
  f->RootPathId = r.Int(2);
  f->FileName = r.Text(3);
  f->FileSource = r.Int(4);
  f->ImportTime = r.Text(5);
  f->CreateTime = r.Text(6);
  f->ModifyTime = r.Text(7);
  f->FileState = r.Int(8);
  f->FileSize = r.Int(9);
  f->FileMD5 = r.Text(10);
  f->FilePath = r.Text(11);
  f->IsInvalid = r.Int(12);
  f->Lat = r.Int(13);
  f->Long = r.Int(14);
  f->CrtlLevel = r.Int(15);
  f->ThumbnailPath = r.Text(16);
  if (ownSketch) {
    f->Sketch = r.Text(17);
    f->FileDetail = r.Text(18);
  }
}

// The detail's FileDetailId, Title, Sketch and FileDetail at columns 19..22.
void readDetailColumns(const sql::Stmt& r, FileInfo* f) {
  f->FileDetailId = r.Int(19);
  f->Title = r.Text(20);
  f->Sketch = r.Text(21);
  f->FileDetail = r.Text(22);
}

}  // namespace

// Caller holds DBLock (shared or exclusive): getRootPathById reads the cache.
static void joinPaths(VelmoraDB& db, FileInfo* f) {
  std::string root, thumb;
  db.getRootPathById(f->RootPathId, &root, &thumb);
  f->FilePath = root + f->FilePath;
  f->ThumbnailPath = thumb + f->ThumbnailPath;
}

Error VelmoraDB::GetFileInfos(std::vector<FileInfo>* out) {
  out->clear();
  if (!IsOpen) return notOpenError();
  std::shared_lock<std::shared_mutex> lock(DBLock);
  LOG_DEBUG("GetFileInfos() begin");
  std::unique_ptr<sql::Stmt> stmt;
  // A failure is logged as the engine's message alone.
  Error err = prepare("", *DBHandle,
                      "SELECT A.*,C.FileDetailId,C.Title,C.Sketch AS SketchEx,C.FileDetail AS "
                      "FileDetailEx,D.FileAttr,D.FileType FROM MediaFile A, File2FileDetail B, "
                      "FileDetail C , FileType D WHERE A.FileId=B.FileId AND B.FileDetailId = "
                      "C.FileDetailId AND D.FileTypeId=A.FileTypeId ORDER BY A.CreateTime",
                      &stmt);
  if (err) return err;
  LOG_DEBUG("GetFileInfos() query ok");
  std::vector<FileInfo> files;
  err = readRows("", *stmt, {}, [&](const sql::Stmt& r) {
    FileInfo f;
    readMediaColumns(r, /*ownSketch=*/false, &f);
    readDetailColumns(r, &f);
    f.FileAttr = r.Int(23);
    f.FileType = r.Int(24);
    joinPaths(*this, &f);
    files.push_back(std::move(f));
  });
  if (err) return err;
  LOG_DEBUG("GetFileInfos() end");
  *out = std::move(files);
  return Error();
}

Error VelmoraDB::getFileInfoByFileId(sql::Querier& q, int64_t fileId, FileInfo* out, bool* found) {
  *out = FileInfo();
  *found = false;
  FileInfo f;
  bool got = false;
  Error err = queryRows("GetFileInfoById", q,
                        "SELECT A.*,C.FileDetailId,C.Title,C.Sketch,C.FileDetail FROM MediaFile A, "
                        "File2FileDetail B, FileDetail C WHERE A.FileId=B.FileId AND B.FileDetailId "
                        "= C.FileDetailId AND A.FileId=?",
                        {fileId}, [&](const sql::Stmt& r) {
                          if (got) return;  // further rows are ignored
                          readMediaColumns(r, /*ownSketch=*/false, &f);
                          readDetailColumns(r, &f);
                          got = true;
                        });
  if (err || !got) return err;
  joinPaths(*this, &f);
  *out = std::move(f);
  *found = true;
  return Error();
}

Error VelmoraDB::GetFileInfoByFileId(int64_t fileId, FileInfo* out, bool* found) {
  *out = FileInfo();
  *found = false;
  if (!IsOpen) return notOpenError();
  std::shared_lock<std::shared_mutex> lock(DBLock);
  return getFileInfoByFileId(*DBHandle, fileId, out, found);
}

Error VelmoraDB::IsFileInfoExist(const std::string& fileMd5, FileInfo* out, bool* found) {
  *out = FileInfo();
  *found = false;
  if (!IsOpen) return notOpenError();
  std::shared_lock<std::shared_mutex> lock(DBLock);
  FileInfo f;
  bool got = false;
  // The engine compares the digest with the stored text exactly.
  Error err = queryRows("IsFileInfoExist", *DBHandle, "SELECT * FROM MediaFile WHERE FileMD5=?",
                        {fileMd5}, [&](const sql::Stmt& r) {
                          if (got) return;
                          readMediaColumns(r, /*ownSketch=*/true, &f);
                          got = true;
                        });
  if (err || !got) return err;
  joinPaths(*this, &f);
  *out = std::move(f);
  *found = true;
  return Error();
}

}  // namespace datalayer
