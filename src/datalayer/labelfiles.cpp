// Files of a label: the file ids, oldest CreateTime first, of a stored label
// or of a generated month label, and the first file of each. Reads the file
// only; takes no lock.
#include "datalayer/database.h"
#include "datalayer/statements.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"

namespace datalayer {

namespace {

// Keeps the low 32 bits of an id, for the lists that hold 32-bit ids. Going through uint32_t makes
// the cut a plain modulo: 4294967301 (2^32 + 5) becomes 5.
int32_t low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

}  // namespace

// Follows the label's links to file details and from those to files. The nested INs act as a
// filter on MediaFile, so a file with several details under the label is listed once. An unknown
// label gives an empty list, not an error.
Error VelmoraDB::GetLabelOfFileIds(int64_t id, const std::string& /*name*/, int64_t /*type*/,
                                   std::vector<int32_t>* out) {
  out->clear();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    const char* text;
    sql::Args args;
    // The recycle bin is selected by FileState and not by links; the other branch leaves recycled
    // files out.
    if (id == kRecycleBinId) {
      text = "SELECT FileId FROM MediaFile WHERE FileState=2 ORDER BY CreateTime";
    } else {
      text =
          "SELECT FileId FROM MediaFile WHERE FileState!=2 AND FileId IN  (SELECT FileId FROM "
          "File2FileDetail WHERE FileDetailId IN (SELECT  FileDetailId FROM File2Label WHERE "
          "FileLabelId=?)) ORDER BY CreateTime";
      args.push_back(id);
    }
    // Filled locally and moved to `out` at the end, so an error never leaves the caller with part
    // of a list.
    std::vector<int32_t> ids;
    Error err = queryRows("GetLabelOfFileIds", v.db(), text, args,
                          [&ids](const sql::Stmt& r) { ids.push_back(low32(r.Int(0))); });
    if (err) return err;
    *out = std::move(ids);
    return Error();
  });
}

// Uses the stored-label selection of GetLabelOfFileIds, cut to one row. The result is 0 when the
// label has no files. CreateTime is the only sort key, so which of several files with the same
// oldest time comes back is not fixed.
Error VelmoraDB::GetLabelOfFirstFileId(int64_t id, const std::string& /*name*/, int64_t /*type*/,
                                       int64_t* out) {
  *out = 0;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    int64_t first = 0;
    Error err = queryRows("GetLabelOfFirstFileId", v.db(),
                          "SELECT FileId FROM MediaFile WHERE FileState!=2 AND FileId IN  (SELECT FileId "
                          "FROM File2FileDetail WHERE FileDetailId IN (SELECT  FileDetailId FROM "
                          "File2Label WHERE FileLabelId=?)) ORDER BY CreateTime LIMIT 0,1",
                          {id}, [&first](const sql::Stmt& r) { first = r.Int(0); });
    if (err) return err;
    *out = first;
    return Error();
  });
}

// Lists one month of a group. `name` is the month as STRFTIME writes it, such as "2023-07", and
// must match exactly. `id` only chooses the statement; the label looked up is `parent`. A
// CreateTime that SQLite can't parse gives NULL and so falls in no month.
Error VelmoraDB::GetVirtualLabelOfFileIds(int64_t id, const std::string& name, int64_t /*type*/,
                                          int64_t parent, std::vector<int32_t>* out) {
  out->clear();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    LOG_DEBUGF("GetVirtualLabelOfFileIds() begin:%lld,%s,%lld", static_cast<long long>(id), vlog::Quote(name).c_str(),
               static_cast<long long>(parent));
    const char* text;
    sql::Args args;
    // Ids below kDeviceParentId stand for months of files having a detail without a label link.
    // That statement has no place for `parent`, so only the month is bound.
    if (id < kDeviceParentId) {
      text =
          "SELECT FileId FROM MediaFile WHERE FileState!=2 AND FileId IN  (SELECT FileId FROM "
          "File2FileDetail WHERE FileDetailId NOT IN (SELECT FileDetailId FROM File2Label)) AND "
          "STRFTIME('%Y-%m',CreateTime)=? ORDER BY CreateTime ";
      args = {name};
    } else {
      text =
          "SELECT FileId FROM MediaFile WHERE FileState!=2 AND FileId IN (SELECT FileId FROM "
          "File2FileDetail WHERE FileDetailId IN (SELECT  FileDetailId FROM File2Label WHERE "
          "FileLabelId=?)) AND STRFTIME('%Y-%m',CreateTime)=? ORDER BY CreateTime";
      args = {parent, name};
    }
    std::vector<int32_t> ids;
    Error err = queryRows("GetVirtualLabelOfFileIds", v.db(), text, args,
                          [&ids](const sql::Stmt& r) { ids.push_back(low32(r.Int(0))); });
    if (err) return err;
    *out = std::move(ids);
    return Error();
  });
}

// Returns the oldest file of a generated month label, or 0 when the month is empty.
Error VelmoraDB::GetVirtualLabelOfFirstFileId(int64_t id, const std::string& name, int64_t /*type*/,
                                              int64_t parent, int64_t* out) {
  *out = 0;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    const char* text;
    // For these ids the files linked to `parent` are taken in beside those having an unlabelled
    // detail. UNION drops duplicates, so a file found both ways is considered once.
    if (id < kDeviceParentId) {
      text =
          "SELECT FileId FROM MediaFile WHERE FileState!=2 AND FileId IN  (SELECT FileId FROM "
          "File2FileDetail WHERE FileDetailId NOT IN (SELECT FileDetailId FROM File2Label) UNION SELECT "
          "FileId FROM File2FileDetail WHERE FileDetailId IN (SELECT FileDetailId FROM File2Label WHERE "
          "FileLabelId=?))  AND STRFTIME('%Y-%m',CreateTime)=? ORDER BY CreateTime  LIMIT 0,1";
    } else {
      text =
          "SELECT FileId FROM MediaFile WHERE FileState!=2 AND FileId IN (SELECT FileId FROM "
          "File2FileDetail WHERE FileDetailId IN (SELECT  FileDetailId FROM File2Label WHERE "
          "FileLabelId=?)) AND STRFTIME('%Y-%m',CreateTime)=? ORDER BY CreateTime  LIMIT 0,1";
    }
    int64_t first = 0;
    // Both statements take the parent first and the month second, so one argument list serves
    // either; a change to the placeholders of one must keep that order.
    Error err = queryRows("GetVirtualLabelOfFirstFileIdFrst", v.db(), text, {parent, name},
                          [&first](const sql::Stmt& r) { first = r.Int(0); });
    if (err) return err;
    *out = first;
    return Error();
  });
}

}  // namespace datalayer
