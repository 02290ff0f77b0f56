// The catalogue's file counts read together: files per month and files per
// label, as the gallery's sidebar and the label listing show them.
//
// One read transaction on one connection, so every count sees the same state
// of the file, and each table scanned once:
//  - MediaFile: the month of every file that counts (recycled files left
//    out), the recycled files, and the ids of the files that count;
//  - File2Label: each label's files among those (a file counted once however
//    many links it has), the device labels' files, and, for the label
//    listing, the details that have a label;
//  - File2FileDetail, for the label listing only: the files with a detail
//    that has no label (the sidebar does not show that count).
// The grouping is done here, not by the engine: the engine groups months by
// sorting every file's month and looks each link's file up in MediaFile,
// which together cost several times the scans. The answers are those of the
// statements quoted at each step, which the tests keep as the reference.
//
// What it holds while it counts, freed on return: at most 17 bytes per file
// that counts plus 4 KiB, 24 bytes per label link, one entry per month.
#include <algorithm>
#include <string_view>
#include <utility>

#include "datalayer/database.h"
#include "datalayer/statements.h"

namespace datalayer {

namespace {

// Sorted ids and the test for one of them: a bitmap over their range when
// they lie close together (as row ids do), else a binary search. The bitmap
// is at most 8 bits per id plus 4 KiB.
class IdSet {
 public:
  explicit IdSet(std::vector<int64_t> ascending) : ids_(std::move(ascending)) {
    if (ids_.empty()) return;
    const uint64_t span = static_cast<uint64_t>(ids_.back()) - static_cast<uint64_t>(ids_.front());
    if (span > 64 * ids_.size() + 32768) return;
    bits_.assign(span + 1, false);
    for (int64_t id : ids_) bits_[static_cast<uint64_t>(id) - static_cast<uint64_t>(ids_.front())] = true;
  }
  bool Has(int64_t id) const {
    if (bits_.empty()) return std::binary_search(ids_.begin(), ids_.end(), id);
    if (id < ids_.front() || id > ids_.back()) return false;
    return bits_[static_cast<uint64_t>(id) - static_cast<uint64_t>(ids_.front())];
  }
  // The position of `id` among the ids, or -1.
  int64_t Position(int64_t id) const {
    const auto at = std::lower_bound(ids_.begin(), ids_.end(), id);
    return at == ids_.end() || *at != id ? -1 : at - ids_.begin();
  }
  size_t size() const { return ids_.size(); }

 private:
  std::vector<int64_t> ids_;
  std::vector<bool> bits_;
};

void SortDistinct(std::vector<int64_t>* v) {
  std::sort(v->begin(), v->end());
  v->erase(std::unique(v->begin(), v->end()), v->end());
}

// The engine's substr(t,1,7): the first seven characters, a character being
// a byte of 0xC0 or more with the continuation bytes after it, or any other
// byte alone; it ends at a zero byte.
std::string_view MonthOf(std::string_view t) {
  size_t at = 0;
  for (int chars = 0; chars < 7 && at < t.size() && t[at] != '\0'; ++chars) {
    if (static_cast<unsigned char>(t[at++]) >= 0xC0) {
      while (at < t.size() && (static_cast<unsigned char>(t[at]) & 0xC0) == 0x80) ++at;
    }
  }
  return t.substr(0, at);
}

// True for a month that is seven ASCII bytes ("YYYY-MM" above all): the
// times of that month are then exactly those from it up to the text with
// its last byte one higher, a range of the CreateTime index.
bool IsPlainMonth(std::string_view m) {
  if (m.size() != 7) return false;
  for (char c : m) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Files per month of every file, recycled ones included, read from the
// CreateTime index a month at a time: the first time from a point on, then
// the count of its month's range, so each index entry is stepped once inside
// the engine and nothing is returned per file. A time whose month is not
// plain is counted alone, under its month. Files without a time are counted
// apart, in `noTime`. Times stored as blobs (no program of this system
// writes one) sort after every text; they are counted by the engine's own
// grouping, in `blobs`, since the engine keeps them apart from texts.
Error MonthsOfEveryFile(const char* op, sql::Querier& q, std::map<std::string, int64_t>* out,
                        std::map<std::string, int64_t>* blobs, int64_t* noTime) {
  std::unique_ptr<sql::Stmt> from, after, range, equal;
  if (Error err = prepare(op, q, "SELECT CreateTime, typeof(CreateTime)='text' FROM MediaFile WHERE CreateTime>=? ORDER BY "
                          "CreateTime LIMIT 1",
                          &from)) {
    return err;
  }
  if (Error err = prepare(op, q, "SELECT CreateTime, typeof(CreateTime)='text' FROM MediaFile WHERE CreateTime>? ORDER BY "
                          "CreateTime LIMIT 1",
                          &after)) {
    return err;
  }
  if (Error err = prepare(op, q, "SELECT COUNT(*) FROM MediaFile WHERE CreateTime>=? AND CreateTime<?", &range)) {
    return err;
  }
  if (Error err = prepare(op, q, "SELECT COUNT(*) FROM MediaFile WHERE CreateTime=?", &equal)) return err;
  auto count = [op](sql::Stmt& stmt, const sql::Args& args, int64_t* n) {
    return readRows(op, stmt, args, [n](const sql::Stmt& r) { *n = r.Int(0); });
  };
  std::string point;  // the next time to look from
  bool inclusive = true;
  for (;;) {
    bool found = false, text = false;
    std::string time;
    sql::Stmt& next = inclusive ? *from : *after;
    if (Error err = readRows(op, next, {point}, [&](const sql::Stmt& r) {
          found = true;
          text = r.Int(1) != 0;
          time = r.Text(0);
        })) {
      return err;
    }
    if (!found) break;
    if (!text) {
      if (Error err = queryRows(op, q,
                                "SELECT substr(CreateTime,1,7), COUNT(*) FROM MediaFile WHERE "
                                "typeof(CreateTime)='blob' GROUP BY 1",
                                {}, [blobs](const sql::Stmt& r) { (*blobs)[r.Text(0)] += r.Int(1); })) {
        return err;
      }
      break;
    }
    const std::string month(MonthOf(time));
    int64_t n = 0;
    if (IsPlainMonth(month)) {
      std::string end = month;
      end.back() = static_cast<char>(end.back() + 1);
      if (Error err = count(*range, {month, end}, &n)) return err;
      point = std::move(end);
      inclusive = true;
    } else {
      if (Error err = count(*equal, {time}, &n)) return err;
      point = std::move(time);
      inclusive = false;
    }
    (*out)[month] += n;
  }
  return queryRows(op, q, "SELECT COUNT(*) FROM MediaFile WHERE CreateTime IS NULL", {},
                   [noTime](const sql::Stmt& r) { *noTime = r.Int(0); });
}

struct Wanted {
  bool months = false;
  bool unlabelled = false;
};

Error Tally(const char* op, sql::DB& db, Wanted want, FileTally* out) {
  std::unique_ptr<sql::Tx> tx;
  if (Error err = db.Begin(/*immediate=*/false, &tx)) return logFailure(op, ",db.DBHandle.Begin():", err);
  Error err;

  // Months: SELECT substr(CreateTime,1,7) AS M, COUNT(*) FROM MediaFile
  // WHERE FileState!=2 GROUP BY M ORDER BY M DESC (a NULL month last): the
  // months of every file, less those of the files that do not count, whose
  // times the scan reads (few: only they carry a time out of the engine).
  // Recycled: SELECT COUNT(*) FROM MediaFile WHERE FileState=2.
  std::map<std::string, int64_t> months, blobMonths;
  int64_t noTime = 0;
  if (want.months) err = MonthsOfEveryFile(op, *tx, &months, &blobMonths, &noTime);
  std::vector<int64_t> counted;  // ascending: the scan follows the row ids
  int64_t recycled = 0;
  if (!err) {
    err = queryRows(op, *tx,
                    want.months ? "SELECT FileId, IFNULL(FileState!=2,-1), CASE WHEN FileState!=2 THEN NULL ELSE "
                                  "substr(CreateTime,1,7) END, CASE WHEN FileState!=2 THEN 0 ELSE typeof(CreateTime)='blob' END "
                                  "FROM MediaFile ORDER BY FileId"
                                : "SELECT FileId, IFNULL(FileState!=2,-1) FROM MediaFile ORDER BY FileId",
                    {}, [&](const sql::Stmt& r) {
                      const int64_t counts = r.Int(1);  // 1 yes, 0 recycled, -1 a state that is neither
                      if (counts == 1) {
                        counted.push_back(r.Int(0));
                        return;
                      }
                      if (counts == 0) ++recycled;
                      if (!want.months) return;
                      if (r.IsNull(2)) {
                        --noTime;
                      } else {
                        --(r.Int(3) != 0 ? blobMonths : months)[r.Text(2)];
                      }
                    });
  }
  const IdSet live(std::move(counted));

  // Each label's files: SELECT L.FileLabelId, COUNT(DISTINCT L.FileId) FROM
  // File2Label L JOIN MediaFile A ON A.FileId=L.FileId WHERE A.FileState!=2
  // GROUP BY L.FileLabelId; the device labels' files the same over the
  // device range, counted once. A file id that is no whole number matches
  // no file.
  std::vector<std::pair<int64_t, int64_t>> links;  // {label, file}
  std::vector<int64_t> labelledDetails, deviceFiles;
  if (!err) {
    auto link = [&](int64_t label, int64_t file) {
      if (!live.Has(file)) return;
      links.emplace_back(label, file);
      if (label >= kFirstDeviceLabelId && label < kDeviceLabelEnd) deviceFiles.push_back(file);
    };
    if (want.unlabelled) {
      err = queryRows(op, *tx,
                      "SELECT FileLabelId, FileId, typeof(FileId)='integer', FileDetailId, "
                      "typeof(FileDetailId)='integer' FROM File2Label",
                      {}, [&](const sql::Stmt& r) {
                        if (r.Int(4) != 0) labelledDetails.push_back(r.Int(3));
                        if (r.Int(2) != 0) link(r.Int(0), r.Int(1));
                      });
    } else {
      err = queryRows(op, *tx, "SELECT FileLabelId, FileId FROM File2Label WHERE typeof(FileId)='integer'", {},
                      [&](const sql::Stmt& r) { link(r.Int(0), r.Int(1)); });
    }
  }

  // Unlabelled: SELECT COUNT(*) FROM MediaFile A WHERE A.FileState!=2 AND
  // EXISTS (SELECT 1 FROM File2FileDetail U WHERE U.FileId=A.FileId AND NOT
  // EXISTS (SELECT 1 FROM File2Label L WHERE L.FileDetailId=U.FileDetailId)).
  // A detail id that is no whole number matches no link.
  int64_t unlabelled = 0;
  if (!err && want.unlabelled) {
    SortDistinct(&labelledDetails);
    std::vector<bool> marked(live.size(), false);
    err = queryRows(op, *tx,
                    "SELECT FileId, FileDetailId, typeof(FileDetailId)='integer' FROM File2FileDetail "
                    "WHERE typeof(FileId)='integer'",
                    {}, [&](const sql::Stmt& r) {
                      if (!live.Has(r.Int(0))) return;
                      if (r.Int(2) != 0 && std::binary_search(labelledDetails.begin(), labelledDetails.end(),
                                                              r.Int(1))) {
                        return;
                      }
                      marked[static_cast<size_t>(live.Position(r.Int(0)))] = true;
                    });
    unlabelled = std::count(marked.begin(), marked.end(), true);
  }
  finishTransaction(op, tx.get(), &err);
  if (err) return err;

  FileTally t;
  if (want.months) {
    for (const auto* m : {&blobMonths, &months}) {  // the engine's order: blobs after texts
      for (auto it = m->rbegin(); it != m->rend(); ++it) {
        if (it->second > 0) t.Months.push_back({it->first, it->second});
      }
    }
    if (noTime > 0) t.Months.push_back({std::string(), noTime});
  }
  std::sort(links.begin(), links.end());
  links.erase(std::unique(links.begin(), links.end()), links.end());
  for (const auto& [label, file] : links) ++t.LabelFiles[label];
  SortDistinct(&deviceFiles);
  // The fixed rows are counted as they select, over whatever a link names.
  t.LabelFiles[kRootLabelId] = static_cast<int64_t>(live.size());
  t.LabelFiles[kRecycleBinId] = recycled;
  if (want.unlabelled) t.LabelFiles[kUnlabelledParentId] = unlabelled;
  t.LabelFiles[kDeviceParentId] = static_cast<int64_t>(deviceFiles.size());
  *out = std::move(t);
  return Error();
}

}  // namespace

Error VelmoraDB::GetFileTally(FileTally* out) {
  *out = FileTally();
  return whenOpen<SqlView>([&](const SqlView& v) { return Tally("GetFileTally", v.db(), {.months = true, .unlabelled = false}, out); });
}

Error VelmoraDB::GetLabelFileCounts(std::map<int64_t, int64_t>* out) {
  out->clear();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    FileTally t;
    if (Error err = Tally("GetLabelFileCounts", v.db(), {.months = false, .unlabelled = true}, &t)) return err;
    *out = std::move(t.LabelFiles);
    return Error();
  });
}

}  // namespace datalayer
