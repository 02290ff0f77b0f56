// File details: the title, sketch and description of a media file. No cache
// is involved, so DBLock is not taken; a new detail and its link are written
// in one transaction.
#include <cinttypes>
#include <cstdio>

#include "datalayer/database.h"
#include "datalayer/statements.h"
#include "platform/log/Log.h"

namespace datalayer {

namespace {

// FileDetailId, CreateTime, ModifyTime, Title, Sketch, FileDetail from
// columns `at`.. `at`+5.
void readDetail(const sql::Stmt& r, int at, FileDetail* d) {
  // FileId is left alone because the callers differ on it: one selects no FileId and passes `at`
  // 0, the other has it in column 0 and passes 1, so Title is read from column 3 or 4.
  d->FileDetailId = r.Int(at);
  d->CreateTime = r.Text(at + 1);
  d->ModifyTime = r.Text(at + 2);
  d->Title = r.Text(at + 3);
  d->Sketch = r.Text(at + 4);
  d->FileDetail = r.Text(at + 5);
}

}  // namespace

Error VelmoraDB::GetFileDetails(std::vector<FileDetail>* out) {
  out->clear();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    LOG_DEBUG("GetFileDetails() begin");
    std::unique_ptr<sql::Stmt> stmt;
    // Failures are logged as the engine's message alone.
    Error err = prepare("", v.db(), "SELECT * FROM FileDetail", &stmt);
    if (err) return err;
    LOG_DEBUG("GetFileDetails() query ok");
    // Rows gather in a local vector, so a read that fails partway leaves *out empty rather than
    // half filled.
    std::vector<FileDetail> details;
    err = readRows("", *stmt, {}, [&details](const sql::Stmt& r) {
      // The table puts FileDetailId first, the record FileId.
      FileDetail d;
      // With SELECT * these indices follow the table's own column order; a column added anywhere
      // but at the end would shift them.
      d.FileDetailId = r.Int(0);
      d.FileId = r.Int(1);
      d.CreateTime = r.Text(2);
      d.ModifyTime = r.Text(3);
      d.Title = r.Text(4);
      d.Sketch = r.Text(5);
      d.FileDetail = r.Text(6);
      details.push_back(std::move(d));
    });
    if (err) return err;
    LOG_DEBUG("GetFileDetails() end");
    *out = std::move(details);
    return Error();
  });
}

Error VelmoraDB::GetFileOfDetailById(int64_t fileDetailId, FileDetail* out, bool* found) {
  *out = FileDetail();
  *found = false;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    FileDetail d;
    bool got = false;
    Error err = queryRows("GetFileOfDetailbyId", v.db(),
                          "SELECT A.FileDetailId, A.CreateTime, A.ModifyTime, A.Title,A.Sketch, "
                          "A.FileDetail FROM FileDetail A WHERE A.FileDetailId=?",
                          {fileDetailId}, [&](const sql::Stmt& r) {
                            if (got) return;
                            readDetail(r, 0, &d);  // FileId is not read and stays 0
                            got = true;
                          });
    // No matching row is not an error: the return value is then success, with *found false and
    // *out at its defaults, so callers must test *found.
    if (err || !got) return err;
    *out = std::move(d);
    *found = true;
    return Error();
  });
}

Error VelmoraDB::GetFileOfDetailbyFileId(int64_t fileId, FileDetail* out, bool* found) {
  *out = FileDetail();
  *found = false;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    FileDetail d;
    bool got = false;
    // The match goes through the link table, so a detail without a File2FileDetail row is not
    // found here, whatever its own FileId column holds.
    Error err = queryRows("GetFileOfDetail", v.db(),
                          "SELECT B.FileId, A.FileDetailId, A.CreateTime, A.ModifyTime, "
                          "A.Title,A.Sketch, A.FileDetail FROM FileDetail A, File2FileDetail B WHERE "
                          "A.FileDetailId=B.FileDetailId and B.FileId=?",
                          {fileId}, [&](const sql::Stmt& r) {
                            // A file linked to several details yields the first row delivered; the
                            // query has no ORDER BY, so which one that is rests with the engine.
                            if (got) return;
                            d.FileId = r.Int(0);
                            readDetail(r, 1, &d);
                            got = true;
                          });
    if (err || !got) return err;
    *out = std::move(d);
    *found = true;
    return Error();
  });
}

// FileDetailId picks the path: 0 inserts a detail and its link, any other value updates that row.
// The record is changed in place, so after an insert that yields id 42, saving the same record
// again updates row 42.
Error VelmoraDB::SaveFileOfDetail(FileDetail& detail, int64_t* fileDetailId) {
  *fileDetailId = 0;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {

    if (detail.FileDetailId != 0) {
      // Changing a stored detail: its CreateTime stays.
      detail.ModifyTime = LocalTimeDigits();
      Error err = execStmt("SaveFileOfDetail,update", v.db(),
                           "UPDATE FileDetail SET FileId=?,ModifyTime=?, Title=?, Sketch=?, "
                           "FileDetail=? WHERE FileDetailId=?",
                           {detail.FileId, detail.ModifyTime, detail.Title, detail.Sketch,
                            detail.FileDetail, detail.FileDetailId});
      if (err) return err;
      *fileDetailId = detail.FileDetailId;
      refreshWordsOfDetail(detail.FileDetailId, detail.FileId);
      return Error();
    }

    // Adding a detail with its link to the file.
    detail.CreateTime = LocalTimeDigits();
    detail.ModifyTime = LocalTimeDigits();
    std::printf("%" PRId64 "\n", detail.FileId);
    std::fflush(stdout);
    const char* op = "SaveFileOfDetail";
    std::unique_ptr<sql::Tx> tx;
    Error err = beginTransaction(op, v.db(), &tx);
    if (err) return err;
    sql::ExecResult res;
    // Both inserts run on *tx, not on v.db(), so that they stand or fall together.
    err = execStmt("SaveFileOfDetail,insert FileDetail", *tx,
                   "INSERT INTO FileDetail(FileId,CreateTime, ModifyTime, Title, Sketch, FileDetail) "
                   "VALUES (?,?,?,?,?,?)",
                   {detail.FileId, detail.CreateTime, detail.ModifyTime, detail.Title, detail.Sketch,
                    detail.FileDetail},
                   &res);
    // The link needs the id the first insert produced, so it is skipped when that insert failed;
    // err then reaches finishTransaction unchanged.
    if (!err) {
      err = execStmt("SaveFileOfDetail,insert File2FileDetail", *tx,
                     "INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)",
                     {detail.FileId, res.last_insert_id});
    }
    // err is passed by pointer and tested again below, so a failure recorded while finishing also
    // returns before any id is handed out.
    finishTransaction(op, tx.get(), &err);
    // A rolled-back detail has no id: the record stays marked as not stored.
    if (err) return err;
    // Set only once the transaction has ended well: an id assigned earlier would send a retry
    // after a failure down the update path, to a row that was never kept.
    detail.FileDetailId = res.last_insert_id;
    *fileDetailId = detail.FileDetailId;
    refreshWordsOfDetail(detail.FileDetailId, detail.FileId);
    return Error();
  });
}

}  // namespace datalayer
