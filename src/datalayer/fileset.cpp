// File sets for this system's own clients: a filtered, ordered listing, the
// records of a list of ids, counts by kind (by label: filetally.cpp), and the
// changes of many files at once, each in one statement or one transaction, so that the
// cost of an answer does not grow with round trips per file.
//
// Labels select files by the links' FileId (File2Label is indexed on it);
// "unlabelled" means a detail with no link, as the label listing counts it.
// The reads that join root paths hold DBLock shared; the counts read the file
// only; the writes of links and states touch no cache and run in one
// transaction each, so a failure leaves nothing half-changed.
#include <algorithm>
#include <map>

#include "datalayer/database.h"
#include "datalayer/labelrow.h"
#include "datalayer/mediarow.h"
#include "datalayer/statements.h"

namespace datalayer {

namespace {

// MediaFile with its first detail and its type: the columns readMediaColumns
// and readDetailColumns read, then FileAttr (23) and FileType (24).
constexpr const char* kRecordSelect =
    "SELECT A.*,C.FileDetailId,C.Title,C.Sketch,C.FileDetail,D.FileAttr,D.FileType FROM MediaFile A "
    "JOIN File2FileDetail B ON B.rowid=(SELECT MIN(B2.rowid) FROM File2FileDetail B2 WHERE B2.FileId=A.FileId) "
    "JOIN FileDetail C ON C.FileDetailId=B.FileDetailId "
    "LEFT JOIN FileType D ON D.FileTypeId=A.FileTypeId WHERE ";

// A row of kRecordSelect into a record.
void readRecord(const sql::Stmt& r, const RootPath* root, FileInfo* f) {
  readMediaColumns(r, root, /*ownSketch=*/false, f);
  readDetailColumns(r, f);
  f->FileAttr = FromInt<datalayer::FileAttr>(r.Int(23));
  f->FileType = FromInt<ThumbKind>(r.Int(24));
}

// Ids per statement in the id lookups: well below SQLite's bound limit.
constexpr size_t kIdsPerStatement = 500;
// Above this many files chosen by their words, the terms are read over every
// file instead of for each of those files.
constexpr size_t kDenseIds = 4000;

bool IsDay(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (d[i] < '0' || d[i] > '9') return false;
  }
  return true;
}

bool IsMonth(const std::string& m) {
  return m.size() == 7 && m[4] == '-' && IsDay(m + "-01");
}

// The condition of one term on the row A.
std::string termCondition(const FileTerm& t, sql::Args* args) {
  std::string label;
  if (t.labelId == kRootLabelId || t.labelId < 0) {
    label = "1";
  } else if (t.labelId == kUnlabelledParentId) {
    label =
        "EXISTS (SELECT 1 FROM File2FileDetail U WHERE U.FileId=A.FileId AND NOT EXISTS (SELECT 1 FROM "
        "File2Label L WHERE L.FileDetailId=U.FileDetailId))";
  } else if (t.labelId == kDeviceParentId) {
    label = "EXISTS (SELECT 1 FROM File2Label L WHERE L.FileId=A.FileId AND L.FileLabelId>=? AND L.FileLabelId<?)";
    args->emplace_back(kFirstDeviceLabelId);
    args->emplace_back(kDeviceLabelEnd);
  } else if (t.labelId == kRecycleBinId) {
    label = "A.FileState=2";
  } else {
    label = "EXISTS (SELECT 1 FROM File2Label L WHERE L.FileId=A.FileId AND L.FileLabelId=?)";
    args->emplace_back(t.labelId);
  }
  if (t.month.empty()) return label;
  args->emplace_back(t.month);
  args->emplace_back(t.month + "~");
  return "(" + label + " AND A.CreateTime>=? AND A.CreateTime<?)";
}

const char* orderBy(FileOrder o) {
  switch (o) {
    case FileOrder::kOldest: return " ORDER BY A.CreateTime, A.FileId";
    case FileOrder::kId: return " ORDER BY A.FileId";
    case FileOrder::kName: return " ORDER BY A.FileName, A.FileId";
    case FileOrder::kSize: return " ORDER BY A.FileSize DESC, A.FileId";
    case FileOrder::kNewest: break;
  }
  return " ORDER BY A.CreateTime DESC, A.FileId DESC";
}

// Runs the statement `text` once for each id in one transaction, with the
// arguments `argsOf` gives the id; *changed counts the ids whose run changed
// a row. An error rolls the whole transaction back.
template <typename ArgsOf>
Error ChangeEach(const char* op, sql::DB& db, const std::string& text, const std::vector<int64_t>& ids,
                 ArgsOf argsOf, int64_t* changed) {
  std::unique_ptr<sql::Tx> tx;
  Error err = beginTransaction(op, db, &tx);
  if (err) return err;
  int64_t n = 0;
  {
    std::unique_ptr<sql::Stmt> stmt;
    err = prepare(op, *tx, text, &stmt);
    for (size_t i = 0; !err && i < ids.size(); ++i) {
      sql::ExecResult r;
      err = stmt->Exec(argsOf(ids[i]), &r);
      if (err) {
        err = logFailure(op, ",exec:", err);
      } else if (r.rows_affected > 0) {
        ++n;
      }
    }
  }
  finishTransaction(op, tx.get(), &err);
  if (err) return err;
  *changed = n;
  return Error();
}

}  // namespace

Error VelmoraDB::ListFileSet(const FileSetQuery& q, std::vector<FileInfo>* out) {
  out->clear();
  if ((!q.from.empty() && !IsDay(q.from)) || (!q.to.empty() && !IsDay(q.to))) {
    return Error("ListFileSet: a date bound is YYYY-MM-DD");
  }
  if (q.terms.size() > 64) return Error("ListFileSet: at most 64 labels and months");
  for (const FileTerm& t : q.terms) {
    if (!t.month.empty() && !IsMonth(t.month)) return Error("ListFileSet: a month is YYYY-MM");
  }
  if (q.limit < 0) return Error("ListFileSet: the limit is 0 (all) or more");
  // The statement's shape depends only on the query's form; every value is bound.
  std::string where;
  sql::Args args;
  switch (q.recycled) {
    case RecycledFiles::kLeaveOut: where += "A.FileState!=2"; break;
    case RecycledFiles::kOnly: where += "A.FileState=2"; break;
    case RecycledFiles::kInclude: where += "1"; break;
  }
  if (!q.from.empty()) {
    where += " AND A.CreateTime>=?";
    args.emplace_back(q.from);
  }
  if (!q.to.empty()) {
    where += " AND A.CreateTime<?";  // every time of that day sorts below "<day> ~"
    args.emplace_back(q.to + " ~");
  }
  if (!q.terms.empty()) {
    where += " AND (";
    for (size_t i = 0; i < q.terms.size(); ++i) {
      if (i > 0) where += q.any ? " OR " : " AND ";
      where += termCondition(q.terms[i], &args);
    }
    where += ")";
  }
  if (!q.text.empty()) return listFileSetByWords(q, where, args, out);
  std::string text = kRecordSelect + where + orderBy(q.order);
  if (q.limit > 0) {
    text += " LIMIT ?";
    args.emplace_back(q.limit);
  }
  return whenOpen<ReadView>([&](const ReadView& v) -> Error {
    std::vector<FileInfo> files;
    Error err = queryRows("ListFileSet", v.db(), text, args, [&](const sql::Stmt& r) {
      FileInfo f;
      readRecord(r, findRootPathById(*v, r.Int(2)), &f);
      files.push_back(std::move(f));
    });
    if (err) return err;
    *out = std::move(files);
    return Error();
  });
}

Error VelmoraDB::listFileSetByWords(const FileSetQuery& q, const std::string& where, const sql::Args& args,
                                    std::vector<FileInfo>* out) {
  // The index answers the words, the recycle state and the dates, in the
  // order asked when it keeps that order; the statement then reads the
  // records of those files, a slice of ids at a time, with every condition
  // of the query again (so the labels and months too).
  const bool indexOrder =
      q.order == FileOrder::kNewest || q.order == FileOrder::kOldest || q.order == FileOrder::kId;
  WordQuery wq;
  wq.recycled = q.recycled;
  wq.from = q.from;
  wq.to = q.to;
  // Without a limit every match is read, so the index gives them in id
  // order, unsorted; the records are put in the order asked once read.
  const bool sortAfter = q.limit == 0 && (q.order == FileOrder::kNewest || q.order == FileOrder::kOldest);
  wq.order = sortAfter ? FileOrder::kId : q.order;
  if (indexOrder && q.terms.empty() && q.limit > 0) wq.limit = static_cast<size_t>(q.limit);
  std::vector<int64_t> ids;
  int64_t total = 0;
  if (Error err = matchWords("ListFileSet", q.text, wq, &ids, &total)) return err;
  return whenOpen<ReadView>([&](const ReadView& v) -> Error {
    std::vector<FileInfo> files;
    if (ids.size() > kDenseIds) {
      // Many files hold the words: the listing's own statement, in its order,
      // keeping the rows the index chose, costs less than looking each up.
      std::sort(ids.begin(), ids.end());
      const size_t limit = q.limit > 0 ? static_cast<size_t>(q.limit) : ids.size();
      std::unique_ptr<sql::Stmt> stmt;
      if (Error err = prepare("ListFileSet", v.db(), kRecordSelect + where + orderBy(q.order), &stmt)) return err;
      if (Error err = stmt->Query(args)) return logFailure("ListFileSet", ",exec:", err);
      while (files.size() < limit && stmt->Next()) {
        if (!std::binary_search(ids.begin(), ids.end(), stmt->Int(0))) continue;
        FileInfo f;
        readRecord(*stmt, findRootPathById(*v, stmt->Int(2)), &f);
        files.push_back(std::move(f));
      }
      if (stmt->err()) return logFailure("ListFileSet", ",exec:", stmt->err());
      *out = std::move(files);
      return Error();
    }
    for (size_t at = 0; at < ids.size(); at += kIdsPerStatement) {
      if (indexOrder && q.limit > 0 && files.size() >= static_cast<size_t>(q.limit)) break;
      const size_t n = std::min(kIdsPerStatement, ids.size() - at);
      sql::Args slice = args;
      const std::string text = std::string(kRecordSelect) + where + " AND A.FileId IN (" +
                               inList(ids, at, n, &slice) + ")";
      std::map<int64_t, FileInfo> found;
      Error err = queryRows("ListFileSet", v.db(), text, slice, [&](const sql::Stmt& r) {
        FileInfo f;
        readRecord(r, findRootPathById(*v, r.Int(2)), &f);
        found.emplace(f.FileId, std::move(f));
      });
      if (err) return err;
      for (size_t i = 0; i < n; ++i) {
        auto it = found.find(ids[at + i]);
        if (it != found.end()) files.push_back(std::move(it->second));
      }
    }
    if (sortAfter) {
      const bool newest = q.order == FileOrder::kNewest;
      std::sort(files.begin(), files.end(), [newest](const FileInfo& a, const FileInfo& b) {
        const int c = a.CreateTime.compare(b.CreateTime);
        if (c != 0) return newest ? c > 0 : c < 0;
        return newest ? a.FileId > b.FileId : a.FileId < b.FileId;
      });
    } else if (q.order == FileOrder::kName) {
      std::stable_sort(files.begin(), files.end(),
                       [](const FileInfo& a, const FileInfo& b) { return a.FileName < b.FileName; });
    } else if (q.order == FileOrder::kSize) {
      std::stable_sort(files.begin(), files.end(),
                       [](const FileInfo& a, const FileInfo& b) { return a.FileSize > b.FileSize; });
    }
    if (q.limit > 0 && files.size() > static_cast<size_t>(q.limit)) files.resize(static_cast<size_t>(q.limit));
    *out = std::move(files);
    return Error();
  });
}

Error VelmoraDB::GetFileRecords(const std::vector<int64_t>& ids, std::vector<FileInfo>* out) {
  out->clear();
  return whenOpen<ReadView>([&](const ReadView& v) -> Error {
    std::vector<FileInfo> files;
    for (size_t at = 0; at < ids.size(); at += kIdsPerStatement) {
      const size_t n = std::min(kIdsPerStatement, ids.size() - at);
      sql::Args args;
      const std::string text =
          std::string(kRecordSelect) + "A.FileId IN (" + inList(ids, at, n, &args) + ") ORDER BY A.FileId";
      Error err = queryRows("GetFileRecords", v.db(), text, args, [&](const sql::Stmt& r) {
        FileInfo f;
        readMediaColumns(r, findRootPathById(*v, r.Int(2)), /*ownSketch=*/false, &f);
        readDetailColumns(r, &f);
        f.FileAttr = FromInt<datalayer::FileAttr>(r.Int(23));
        f.FileType = FromInt<ThumbKind>(r.Int(24));
        files.push_back(std::move(f));
      });
      if (err) return err;
    }
    std::sort(files.begin(), files.end(), [](const FileInfo& a, const FileInfo& b) { return a.FileId < b.FileId; });
    *out = std::move(files);
    return Error();
  });
}

Error VelmoraDB::GetKindCounts(KindCounts* out) {
  *out = KindCounts();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    KindCounts c;
    Error err = queryRows("GetKindCounts", v.db(),
                          "SELECT IFNULL(D.FileAttr,100), A.FileState=2, COUNT(*), IFNULL(SUM(A.FileSize),0) FROM "
                          "MediaFile A LEFT JOIN FileType D ON D.FileTypeId=A.FileTypeId GROUP BY 1,2",
                          {}, [&c](const sql::Stmt& r) {
                            const int64_t n = r.Int(2);
                            c.Bytes += r.Int(3);
                            if (r.Int(1) != 0) {
                              c.Recycled += n;
                              return;
                            }
                            switch (FromInt<datalayer::FileAttr>(r.Int(0))) {
                              case datalayer::FileAttr::kImage: c.Photos += n; break;
                              case datalayer::FileAttr::kVideo: c.Videos += n; break;
                              case datalayer::FileAttr::kAudio: c.Audio += n; break;
                              default: c.Unknown += n;
                            }
                          });
    if (err) return err;
    *out = c;
    return Error();
  });
}

Error VelmoraDB::GetLabelRows(std::vector<FileLabel>* out) {
  out->clear();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    std::vector<FileLabel> labels;
    Error err = queryRows("GetLabelRows", v.db(),
                          "SELECT FileLabelId, FFileLabel, LabelLevel, CreateMode, CreateTime, ModifyTime, LabelAttr, "
                          "LabelType, IsCanDel, LabelName, LabelUUID, LabelDetail FROM FileLabel ORDER BY FileLabelId",
                          {}, [&labels](const sql::Stmt& r) {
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

Error VelmoraDB::LinkFiles(const std::vector<int64_t>& fileIds, int64_t labelId, bool link, int64_t* changed) {
  *changed = 0;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    return ChangeEach(link ? "LinkFiles" : "UnlinkFiles", v.db(),
                    link ? "INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) SELECT ?1, B.FileId, "
                           "B.FileDetailId FROM File2FileDetail B WHERE B.FileId=?2 AND NOT EXISTS (SELECT 1 FROM "
                           "File2Label L WHERE L.FileLabelId=?1 AND (L.FileId=?2 OR L.FileDetailId IN (SELECT "
                           "FileDetailId FROM File2FileDetail WHERE FileId=?2))) ORDER BY B.rowid LIMIT 1"
                         : "DELETE FROM File2Label WHERE FileLabelId=?1 AND (FileId=?2 OR FileDetailId IN (SELECT "
                           "FileDetailId FROM File2FileDetail WHERE FileId=?2))",
                    fileIds, [labelId](int64_t id) { return sql::Args{labelId, id}; }, changed);
  });
}

Error VelmoraDB::SetFilesRecycled(const std::vector<int64_t>& fileIds, bool recycled, int64_t* changed) {
  *changed = 0;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    Error err = ChangeEach(recycled ? "RecycleFiles" : "RestoreFiles", v.db(),
                           recycled ? "UPDATE MediaFile SET FileState=2 WHERE FileId=? AND FileState!=2"
                                    : "UPDATE MediaFile SET FileState=1 WHERE FileId=? AND FileState=2",
                           fileIds, [](int64_t id) { return sql::Args{id}; }, changed);
    changes_.NoteFiles(fileIds);
    if (!err) refreshWords(fileIds);
    return err;
  });
}

Error VelmoraDB::DeleteFileLabels(const std::vector<int64_t>& ids) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    const char* op = "DeleteFileLabels";
    std::unique_ptr<sql::Tx> tx;
    Error err = beginTransaction(op, v.db(), &tx);
    if (err) return err;
    for (size_t i = 0; !err && i < ids.size(); ++i) {
      err = execStmt(op, *tx, "DELETE FROM File2Label WHERE FileLabelId=?", {ids[i]});
      if (!err) err = execStmt(op, *tx, "DELETE FROM FileLabel WHERE FileLabelId=?", {ids[i]});
    }
    finishTransaction(op, tx.get(), &err);
    if (err) return err;
    for (int64_t id : ids) v->FileLabels.erase(id);  // only once the rows are gone for good
    return Error();
  });
}

}  // namespace datalayer
