// Deleting media files for good: one file, or a file with all its details
// and every file that shares one of them. Each runs as one transaction in
// which any failed step rolls everything back, and returns the records of the
// removed files (read on the transaction's connection before their rows go)
// with complete paths.
//
// Locking: DBLock is held exclusively from before the transaction begins
// until the root-path cache has followed its outcome. The record lookups join
// paths from that cache, and the root-path clean-up, which empties
// FileLoadPath once no media file is left, must empty the cache in the same
// step: otherwise a root path registered afterwards could reuse a deleted id
// and files would be joined to the wrong folder.
#include <algorithm>


#include "datalayer/database.h"
#include "datalayer/statements.h"
#include "platform/log/Log.h"

namespace datalayer {

namespace {

// Prepares and runs `text` on `q`, logging a failed prepare as
// "<prepareOp>,Prepare:<message>" and a failed run as "<execOp>,exec:<message>".
Error runStep(const char* prepareOp, const char* execOp, sql::Querier& q, const std::string& text,
              const sql::Args& args, sql::ExecResult* result = nullptr) {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = q.Prepare(text, &stmt);
  if (err) return logFailure(prepareOp, ",Prepare:", err);
  err = stmt->Exec(args, result);
  if (err) return logFailure(execOp, ",exec:", err);
  return Error();
}

// Like runStep, but both failures are logged as "<op><what><message>".
Error runSweep(const char* op, const char* what, sql::Querier& q, const std::string& text,
               const sql::Args& args, sql::ExecResult* result = nullptr) {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = q.Prepare(text, &stmt);
  if (!err) err = stmt->Exec(args, result);
  if (err) return logFailure(op, what, err);
  return Error();
}

// Collects the first column of every row as an id.
Error queryIds(const char* prepareOp, const char* execOp, sql::Querier& q, const std::string& text,
               const sql::Args& args, std::vector<int64_t>* ids) {
  std::unique_ptr<sql::Stmt> stmt;
  Error err = q.Prepare(text, &stmt);
  if (err) return logFailure(prepareOp, ",Prepare:", err);
  err = stmt->Query(args);
  if (!err) {
    while (stmt->Next()) ids->push_back(stmt->Int(0));
    err = stmt->err();
  }
  if (err) return logFailure(execOp, ",exec:", err);
  return Error();
}

// When no media file is left, every FileLoadPath row goes. *emptied tells
// whether rows were deleted, so the cache can follow after the commit.
Error cleanRootPaths(const char* op, sql::Querier& q, bool* emptied) {
  sql::ExecResult res;
  Error err = runSweep(op, ",Exec:", q,
                       "DELETE FROM FileLoadPath WHERE NOT EXISTS (SELECT 1 FROM MediaFile)", {},
                       &res);
  *emptied = !err && res.rows_affected > 0;
  return err;
}

}  // namespace

Error VelmoraDB::DeleteFileInfo(int64_t fileId, int64_t /*fileDetailId*/, FileInfo* out,
                                bool* found) {
  *out = FileInfo();
  *found = false;
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    const char* op = "DeleteFileInfo";
    LOG_DEBUG("DeleteFileInfo() begin");
    std::unique_ptr<sql::Tx> tx;
    Error err = beginTransaction(op, v.db(), &tx);
    if (err) return err;

    FileInfo record;
    bool have = false;
    err = getFileInfoByFileId(v, *tx, fileId, &record, &have);
    if (err) (void)logFailure("GetFileInfoByFileId:", "", err);  // only logs: err already holds it
    if (!err) {
      err = runStep(op, op, *tx, "DELETE FROM File2FileDetail WHERE FileId=?", {fileId});
    }
    if (!err) err = runStep(op, op, *tx, "DELETE FROM MediaFile WHERE FileId=?", {fileId});
    if (!err) {
      err = runSweep(op, ",Exec:", *tx,
                     "DELETE FROM FileDetail WHERE FileDetailId NOT IN (SELECT FileDetailId FROM "
                     "File2FileDetail)",
                     {});
    }
    if (!err) {
      err = runSweep(op, ",Exec:", *tx,
                     "DELETE FROM File2Label WHERE FileDetailId NOT IN (SELECT FileDetailId FROM "
                     "FileDetail)",
                     {});
    }
    bool emptied = false;
    if (!err) err = cleanRootPaths(op, *tx, &emptied);
    if (!err) LOG_DEBUG("DeleteFileInfo() end");
    finishTransaction(op, tx.get(), &err);
    changes_.NoteFiles({fileId});
    if (err) return err;
    if (emptied) {
      v->RootPaths.clear();
      changes_.NoteRoots();
    }
    if (have) deletions_.Note(record.FilePath);
    refreshWords({fileId});
    (void)looks_.RemoveFiles({fileId});  // a cache: its failure is logged there
    *out = std::move(record);
    *found = have;
    return Error();
  });
}

Error VelmoraDB::DeleteFilesInfo(int64_t fileId, int64_t /*fileDetailId*/,
                                 std::vector<FileInfo>* out) {
  out->clear();
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    const char* op = "DeleteFilesInfo";
    LOG_DEBUG("DeleteFilesInfo() begin");
    std::unique_ptr<sql::Tx> tx;
    Error err = beginTransaction(op, v.db(), &tx);
    if (err) return err;

    std::vector<FileInfo> removed;
    std::vector<int64_t> touched{fileId};  // every file whose rows may have changed
    bool emptied = false;
    std::vector<int64_t> details;
    err = queryIds("DeleteFilesInfo 0", "DeleteFilesInfo 1", *tx,
                   "SELECT FileDetailId FROM File2FileDetail WHERE FileId=?", {fileId}, &details);
    if (!err && details.empty()) {
      // No detail: the file goes alone and there is no record to return.
      err = runStep("DeleteFilesInfo 2", "DeleteFilesInfo 3", *tx,
                    "DELETE FROM MediaFile WHERE FileId=?", {fileId});
    } else if (!err) {
      // A file may have several details (each saved detail adds one); every
      // one of them goes, with every file that shares any of them.
      std::vector<int64_t> detailIds;
      for (int64_t d : details) {
        if (std::find(detailIds.begin(), detailIds.end(), d) == detailIds.end()) detailIds.push_back(d);
      }
      err = runStep("DeleteFilesInfo 4", "DeleteFilesInfo 5", *tx,
                    "DELETE FROM File2Label WHERE FileId=?", {fileId});
      std::vector<int64_t> sharing;
      for (size_t d = 0; !err && d < detailIds.size(); ++d) {
        std::vector<int64_t> ids;
        err = queryIds("DeleteFilesInfo 6", "DeleteFilesInfo 7", *tx,
                       "SELECT FileId FROM MediaFile WHERE FileId IN (SELECT FileId FROM "
                       "File2FileDetail WHERE FileDetailId=?)",
                       {detailIds[d]}, &ids);
        for (int64_t id : ids) {
          if (std::find(sharing.begin(), sharing.end(), id) == sharing.end()) sharing.push_back(id);
        }
        touched.insert(touched.end(), ids.begin(), ids.end());
      }
      // Every record is read before any of the rows below goes.
      std::vector<std::pair<FileInfo, bool>> records;
      for (size_t i = 0; !err && i < sharing.size(); ++i) {
        FileInfo f;
        bool have = false;
        err = getFileInfoByFileId(v, *tx, sharing[i], &f, &have);
        records.emplace_back(std::move(f), have);
      }
      for (size_t d = 0; !err && d < detailIds.size(); ++d) {
        const int64_t detailId = detailIds[d];
        err = runStep("DeleteFilesInfo 8", "DeleteFilesInfo 9", *tx,
                      "DELETE FROM File2FileDetail WHERE FileDetailId=?", {detailId});
        if (!err) {
          err = runStep("DeleteFilesInfo 10", "DeleteFilesInfo 11", *tx,
                        "DELETE FROM FileDetail WHERE FileDetailId=?", {detailId});
        }
        // Links of the other files to the detail that goes would otherwise stay
        // and be inherited by a later detail given the same id.
        if (!err) {
          err = runStep("DeleteFilesInfo 14", "DeleteFilesInfo 15", *tx,
                        "DELETE FROM File2Label WHERE FileDetailId=?", {detailId});
        }
      }
      for (size_t i = 0; !err && i < sharing.size(); ++i) {
        err = runStep("DeleteFilesInfo 12", "DeleteFilesInfo 13", *tx,
                      "DELETE FROM MediaFile WHERE FileId=?", {sharing[i]});
        if (!err && records[i].second) removed.push_back(std::move(records[i].first));
      }
    }
    if (!err) err = cleanRootPaths(op, *tx, &emptied);
    if (!err) LOG_DEBUG("DeleteFilesInfo() end");
    finishTransaction(op, tx.get(), &err);
    changes_.NoteFiles(touched);
    if (err) return err;
    if (emptied) {
      v->RootPaths.clear();
      changes_.NoteRoots();
    }
    for (const FileInfo& f : removed) deletions_.Note(f.FilePath);
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    refreshWords(touched);
    (void)looks_.RemoveFiles(touched);
    *out = std::move(removed);
    return Error();
  });
}

}  // namespace datalayer
