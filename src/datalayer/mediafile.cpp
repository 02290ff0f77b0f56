// Media-file reads: the full listing, the lookup by file id and the lookup by
// content digest. Each turns MediaFile rows into FileInfo records whose paths
// are joined to the cached root path, so each holds DBLock shared from before
// its statement until its rows are closed.
#include "datalayer/database.h"
#include "datalayer/mediarow.h"
#include "datalayer/statements.h"
#include "platform/log/Log.h"

namespace datalayer {

namespace {

void assignText(const sql::Stmt& r, int col, std::string* out) { out->assign(r.TextView(col)); }

}  // namespace

// The 19 MediaFile columns, in table order, starting at column 0, with the
// stored paths (columns 11 and 16) joined to `root` (none: left as stored).
// Columns 17 and 18 (the row's own Sketch and FileDetail) are read only when
// asked: the reads joined with a detail take those fields from the detail
// instead. Every field is assigned, so a record can be refilled row after row
// and keeps its text buffers.
void readMediaColumns(const sql::Stmt& r, const RootPath* root, bool ownSketch, FileInfo* f) {
  f->FileId = r.Int(0);
  f->FileTypeId = r.Int(1);
  f->RootPathId = r.Int(2);
  assignText(r, 3, &f->FileName);
  f->FileSource = FromInt<datalayer::FileSource>(r.Int(4));
  assignText(r, 5, &f->ImportTime);
  assignText(r, 6, &f->CreateTime);
  assignText(r, 7, &f->ModifyTime);
  f->FileState = r.Int(8);
  f->FileSize = r.Int(9);
  assignText(r, 10, &f->FileMD5);
  f->IsInvalid = r.Int(12);
  f->Lat = r.Int(13);
  f->Long = r.Int(14);
  f->CrtlLevel = r.Int(15);
  // Plain concatenation, no separator added or removed.
  const std::string_view path = r.TextView(11);
  const std::string_view thumb = r.TextView(16);
  if (root != nullptr) {
    f->FilePath.assign(root->RFilePath).append(path);
    f->ThumbnailPath.assign(root->RThumbnailPath).append(thumb);
  } else {
    f->FilePath.assign(path);
    f->ThumbnailPath.assign(thumb);
  }
  if (ownSketch) {
    assignText(r, 17, &f->Sketch);
    assignText(r, 18, &f->FileDetail);
  }
}

// The detail's FileDetailId, Title, Sketch and FileDetail at columns 19..22.
void readDetailColumns(const sql::Stmt& r, FileInfo* f) {
  f->FileDetailId = r.Int(19);
  assignText(r, 20, &f->Title);
  assignText(r, 21, &f->Sketch);
  assignText(r, 22, &f->FileDetail);
}

namespace {

// The full listing's statement in each order. The same rows and columns; the
// FileId order names the join order, so the files are stepped in their own
// order and each file's links through their index, with no sort.
const char* fileInfosQuery(VelmoraDB::FileInfoOrder order) {
  if (order == VelmoraDB::FileInfoOrder::kFileId) {
    return "SELECT A.*,C.FileDetailId,C.Title,C.Sketch AS SketchEx,C.FileDetail AS "
           "FileDetailEx,D.FileAttr,D.FileType FROM MediaFile A CROSS JOIN File2FileDetail B "
           "CROSS JOIN FileDetail C CROSS JOIN FileType D WHERE A.FileId=B.FileId AND "
           "B.FileDetailId = C.FileDetailId AND D.FileTypeId=A.FileTypeId ORDER BY A.FileId, B.rowid";
  }
  return "SELECT A.*,C.FileDetailId,C.Title,C.Sketch AS SketchEx,C.FileDetail AS "
         "FileDetailEx,D.FileAttr,D.FileType FROM MediaFile A, File2FileDetail B, "
         "FileDetail C , FileType D WHERE A.FileId=B.FileId AND B.FileDetailId = "
         "C.FileDetailId AND D.FileTypeId=A.FileTypeId ORDER BY A.CreateTime";
}

}  // namespace

Error VelmoraDB::ForEachFileInfo(FileInfoOrder order, const std::function<Error(FileInfo&)>& visit) {
  return whenOpen<ReadView>([&](const ReadView& v) -> Error {
    LOG_DEBUG("GetFileInfos() begin");
    std::unique_ptr<sql::Stmt> stmt;
    // A failure is logged as the engine's message alone.
    Error err = prepare("", v.db(), fileInfosQuery(order), &stmt);
    if (err) return err;
    LOG_DEBUG("GetFileInfos() query ok");
    err = stmt->Query({});
    if (err) return logFailure("", ",exec:", err);
    // One record serves every row. Rows of one root path come in runs, so the
    // root found for the previous row is tried first.
    FileInfo f;
    int64_t rootId = 0;
    const RootPath* root = nullptr;
    bool rootKnown = false;
    while (stmt->Next()) {
      const int64_t id = stmt->Int(2);
      if (!rootKnown || id != rootId) {
        root = findRootPathById(*v, id);
        rootId = id;
        rootKnown = true;
      }
      readMediaColumns(*stmt, root, /*ownSketch=*/false, &f);
      readDetailColumns(*stmt, &f);
      f.FileAttr = FromInt<datalayer::FileAttr>(stmt->Int(23));
      f.FileType = FromInt<ThumbKind>(stmt->Int(24));
      f.FileLabelId = 0;
      f.FileLabelCount = 0;
      err = visit(f);
      if (err) return err;
    }
    if (stmt->err()) return logFailure("", ",exec:", stmt->err());
    LOG_DEBUG("GetFileInfos() end");
    return Error();
  });
}

Error VelmoraDB::GetFileInfos(std::vector<FileInfo>* out) {
  out->clear();
  std::vector<FileInfo> files;
  // As many as the last listing held, so that a catalogue of the usual size
  // is read without moving the records it already holds.
  files.reserve(lastFileInfosCount_.load(std::memory_order_relaxed));
  Error err = ForEachFileInfo(FileInfoOrder::kCreateTime, [&files](FileInfo& f) {
    files.push_back(std::move(f));
    return Error();
  });
  if (err) return err;
  lastFileInfosCount_.store(files.size(), std::memory_order_relaxed);
  *out = std::move(files);
  return Error();
}

Error VelmoraDB::getFileInfoByFileId(const CacheView& v, sql::Querier& q, int64_t fileId, FileInfo* out, bool* found) {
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
                          readMediaColumns(r, findRootPathById(*v, r.Int(2)), /*ownSketch=*/false, &f);
                          readDetailColumns(r, &f);
                          got = true;
                        });
  if (err || !got) return err;
  *out = std::move(f);
  *found = true;
  return Error();
}

Error VelmoraDB::GetFileInfoByFileId(int64_t fileId, FileInfo* out, bool* found) {
  *out = FileInfo();
  *found = false;
  return whenOpen<ReadView>([&](const ReadView& v) -> Error {
    return getFileInfoByFileId(v, v.db(), fileId, out, found);
  });
}

Error VelmoraDB::IsFileInfoExist(const std::string& fileMd5, FileInfo* out, bool* found) {
  *out = FileInfo();
  *found = false;
  return whenOpen<ReadView>([&](const ReadView& v) -> Error {
    FileInfo f;
    bool got = false;
    // The engine compares the digest with the stored text exactly.
    Error err = queryRows("IsFileInfoExist", v.db(), "SELECT * FROM MediaFile WHERE FileMD5=?",
                          {fileMd5}, [&](const sql::Stmt& r) {
                            if (got) return;
                            readMediaColumns(r, findRootPathById(*v, r.Int(2)), /*ownSketch=*/true,
                                             &f);
                            got = true;
                          });
    if (err || !got) return err;
    *out = std::move(f);
    *found = true;
    return Error();
  });
}

Error VelmoraDB::GetRootDigestRows(int64_t rootPathId, RootDigestRows* out) {
  *out = RootDigestRows();
  out->RootPathId = rootPathId;
  if (!isOpen_) return notOpenError();
  {
    // The folders and the epoch together: a root change bumps the epoch
    // while it holds DBLock exclusively.
    ReadView v(*this);
    out->RootEpoch = changes_.RootEpoch();
    const RootPath* root = findRootPathById(*v, rootPathId);
    if (root == nullptr) return Error();
    out->RFilePath = root->RFilePath;
    out->RThumbnailPath = root->RThumbnailPath;
  }
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    // A digest's lookup steps its rows in FileId order (through the digest's
    // index, or the table itself) and answers the first: a row is the answer
    // when no row with the same digest has a lower id.
    Error err = queryRows("GetRootDigestRows", v.db(),
                          "SELECT FileId, FileSize, FileMD5, FilePath, ThumbnailPath FROM MediaFile A "
                          "WHERE RootPathId=? AND NOT EXISTS (SELECT 1 FROM MediaFile B "
                          "WHERE B.FileMD5=A.FileMD5 AND B.FileId<A.FileId)",
                          {rootPathId}, [&](const sql::Stmt& r) {
                            RootDigestRows::Row row;
                            row.FileId = r.Int(0);
                            row.FileSize = r.Int(1);
                            row.FilePath.assign(r.TextView(3));
                            row.ThumbnailPath.assign(r.TextView(4));
                            out->byDigest.emplace(std::string(r.TextView(2)), std::move(row));
                          });
    if (err) out->byDigest.clear();
    return err;
  });
}

}  // namespace datalayer
