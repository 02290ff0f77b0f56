// File-label links and the search by creation time and labels. Links are
// matched by label and detail; the link writers hold DBLock exclusively from
// their existence check to the end of their write, so one pair is never
// linked twice, and they stop at a failed check instead of writing on.
#include <unordered_set>

#include "datalayer/database.h"
#include "datalayer/statements.h"
#include "datalayer/labelrow.h"
#include "platform/log/Log.h"

namespace datalayer {

namespace {

int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The engine binds at most 999 parameters in one statement.
constexpr size_t kMaxParams = 999;

}  // namespace

Error VelmoraDB::GetFileOfLabels(int64_t fileId, std::vector<FileLabel>* out) {
  out->clear();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    std::vector<FileLabel> labels;
    Error err = queryRows(
        "GetFileOfLabels", v.db(),
        "SELECT A.FileLabelId, A.FFileLabel, A.LabelLevel, A.CreateMode, A.CreateTime, A.ModifyTime, "
        "A.LabelAttr, A.LabelType,A.IsCanDel, A.LabelName,  A.LabelUUID, A.LabelDetail FROM FileLabel A, "
        "File2Label B, File2FileDetail C WHERE A.FileLabelId=B.FileLabelId AND "
        "B.FileDetailId=C.FileDetailId AND C.FileId=?",
        {fileId}, [&labels](const sql::Stmt& r) {
          FileLabel l;
          readLabelHead(r, &l);
          l.LabelName = r.Text(9);
          l.LabelUUID = r.Text(10);
          l.LabelDetail = r.Text(11);
          labels.push_back(std::move(l));
        });
    if (err) return err;
    *out = std::move(labels);
    return Error();
  });
}

Error VelmoraDB::GetFileOfLabelIds(int64_t fileId, std::vector<int32_t>* out) {
  out->clear();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    std::vector<int32_t> ids;
    Error err = queryRows("GetFileOfLabelIds", v.db(),
                          "SELECT A.FileLabelId FROM FileLabel A, File2Label B, File2FileDetail C WHERE "
                          "A.FileLabelId=B.FileLabelId AND B.FileDetailId=C.FileDetailId AND C.FileId=?",
                          {fileId}, [&ids](const sql::Stmt& r) { ids.push_back(low32(r.Int(0))); });
    if (err) return err;
    *out = std::move(ids);
    return Error();
  });
}

Error VelmoraDB::SearchFiles(const std::string& begin, const std::string& end,
                             const std::vector<int32_t>& labelIds, std::vector<int32_t>* out) {
  out->clear();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    const char* op = "SearchFiles";
    const std::string base = "SELECT FileId FROM MediaFile WHERE CreateTime>=? AND CreateTime<=?";
    std::vector<int32_t> found;
    if (labelIds.empty()) {
      Error err = queryRows(op, v.db(), base, {begin, end},
                            [&found](const sql::Stmt& r) { found.push_back(low32(r.Int(0))); });
      if (err) return err;
      *out = std::move(found);
      return Error();
    }
    // Repeated ids change nothing; the rest are bound in parts that fit the
    // engine's parameter limit, and a file found by several parts is listed once.
    std::vector<int32_t> unique;
    {
      std::unordered_set<int32_t> seen;
      for (int32_t id : labelIds) {
        if (seen.insert(id).second) unique.push_back(id);
      }
    }
    const size_t chunk = kMaxParams - 2;
    std::unordered_set<int64_t> listed;
    for (size_t at = 0; at < unique.size(); at += chunk) {
      size_t n = std::min(chunk, unique.size() - at);
      sql::Args args;
      args.reserve(n + 2);
      args.emplace_back(begin);
      args.emplace_back(end);
      const std::string text = base +
                               " AND FileId IN (SELECT FileId FROM File2FileDetail WHERE FileDetailId IN "
                               "(SELECT FileDetailId FROM File2Label WHERE FileLabelId IN (" +
                               inList(unique, at, n, &args) + ")))";
      Error err = queryRows(op, v.db(), text, args, [&](const sql::Stmt& r) {
        int64_t id = r.Int(0);
        if (listed.insert(id).second) found.push_back(low32(id));
      });
      if (err) return err;
    }
    *out = std::move(found);
    return Error();
  });
}

namespace {

const char kLinkExists[] = "SELECT * FROM File2Label WHERE FileLabelId=? AND FileDetailId=?";

}  // namespace

// The existence check on `q`; only the first row is fetched.
static Error linkExists(const char* op, sql::Querier& q, int64_t detailId,
                        int64_t labelId, bool* linked) {
  *linked = false;
  std::unique_ptr<sql::Stmt> stmt;
  Error err = prepare(op, q, kLinkExists, &stmt);
  if (err) return err;
  err = stmt->Query({labelId, detailId});
  if (err) return logFailure(op, ",exec:", err);
  bool row = stmt->Next();
  if (!row && stmt->err()) return logFailure(op, ",exec:", stmt->err());
  *linked = row;
  return Error();
}

Error VelmoraDB::IsFileRelatedLabel(int64_t detailId, int64_t labelId, bool* linked) {
  *linked = false;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    return linkExists("IsFileRelatedLabel", v.db(), detailId, labelId, linked);
  });
}

Error VelmoraDB::SaveFileLabelRelate(int64_t fileId, int64_t detailId, int64_t labelId) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    LOG_DEBUG("SaveFileLabelRelate() begin");
    bool linked = false;
    Error err = linkExists("IsFileRelatedLabel", v.db(), detailId, labelId, &linked);
    if (err) return err;  // never write on after a failed check
    if (linked) {
      LOG_DEBUG("SaveFileLabelRelate() end");
      return Error();
    }
    LOG_DEBUG("SaveFileLabelRelate() exec");
    err = execStmt("SaveFileLabelRelate", v.db(),
                   "INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) VALUES (?,?,?)",
                   {labelId, fileId, detailId});
    if (err) return err;
    LOG_DEBUG("SaveFileLabelRelate() end");
    return Error();
  });
}

Error VelmoraDB::DeleteFileLabelRelate(int64_t /*fileId*/, int64_t detailId, int64_t labelId) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    LOG_DEBUG("DeleteFileLabelRelate() begin");
    bool linked = false;
    Error err = linkExists("IsFileRelatedLabel", v.db(), detailId, labelId, &linked);
    if (err) return err;
    if (!linked) {
      LOG_DEBUG("DeleteFileLabelRelate() end");
      return Error();
    }
    LOG_DEBUG("DeleteFileLabelRelate() exec");
    err = execStmt("DeleteFileLabelRelate", v.db(),
                   "DELETE FROM File2Label WHERE FileLabelId=? AND FileDetailId=?", {labelId, detailId});
    if (err) return err;
    LOG_DEBUG("DeleteFileLabelRelate() end");
    return Error();
  });
}

Error VelmoraDB::SaveFileLabelRelates(int64_t fileId, int64_t detailId,
                                      const std::vector<int64_t>& labelIds) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    const char* op = "SaveFileLabelRelates";
    std::unique_ptr<sql::Tx> tx;
    Error err = beginTransaction(op, v.db(), &tx);
    if (err) return err;
    // The detail's links are read once and each id is checked in memory, so
    // the call costs one step per id however many links the detail has; an id
    // linked here, or twice in the list, is skipped like an existing link.
    std::unordered_set<int64_t> linked;
    linked.reserve(labelIds.size());
    if (!labelIds.empty()) {
      err = queryRows(op, *tx, "SELECT FileLabelId FROM File2Label WHERE FileDetailId=?", {detailId},
                      [&linked](const sql::Stmt& r) {
                        if (!r.IsNull(0)) linked.insert(r.Int(0));
                      });
    }
    {
      std::unique_ptr<sql::Stmt> insert;
      for (size_t i = 0; !err && i < labelIds.size(); ++i) {
        const int64_t labelId = labelIds[i];
        if (!linked.insert(labelId).second) continue;
        if (!insert) {
          err = prepare(op, *tx, "INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) VALUES (?,?,?)",
                        &insert);
          if (err) break;
        }
        err = insert->Exec({labelId, fileId, detailId});
        if (err) err = logFailure(op, ",exec:", err);
      }
    }
    finishTransaction(op, tx.get(), &err);
    return err;
  });
}

}  // namespace datalayer
