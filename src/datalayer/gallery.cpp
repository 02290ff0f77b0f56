// Reads for the web gallery: a page of the date-ordered listing, the files
// per month and the paired devices, one statement each. The listing joins
// thumbnail paths to the cached root paths, so it holds DBLock shared; the
// others read the file only and hold no lock.
//
// The listing pages by position (keyset), not by offset: a page starts after
// the (CreateTime, FileId) of the previous page's last file, so its cost does
// not grow with its depth, and files added meanwhile never shift a page. The
// order is that of the CreateTime index, whose entries end with the row id
// (FileId), so no sort runs.
#include <algorithm>
#include <iterator>

#include "datalayer/database.h"
#include "datalayer/statements.h"

namespace datalayer {

namespace {

// A date bound "YYYY-MM-DD" as the page query takes it.
bool IsDay(const std::string& d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i == 4 || i == 7) continue;
    if (d[i] < '0' || d[i] > '9') return false;
  }
  return true;
}

// The checks of a listing query: bad input, the reason in the words the page is answered with.
Error CheckPageQuery(const FilePageQuery& q) {
  if ((!q.from.empty() && !IsDay(q.from)) || (!q.to.empty() && !IsDay(q.to))) {
    return Error(ErrorCode::kBadInput, "ListFilePage: a date bound is YYYY-MM-DD", "a date bound is YYYY-MM-DD");
  }
  if (q.labelIds.size() > 16) {
    return Error(ErrorCode::kBadInput, "ListFilePage: at most 16 labels", "at most 16 labels");
  }
  return Error();
}

// The conditions on MediaFile A of the listing of `q`, the cursor aside,
// with their values. The statement's shape depends only on which bounds are
// set; every value is bound.
std::string PageConditions(const FilePageQuery& q, sql::Args* args) {
  std::string text = q.recycled ? "A.FileState=2" : "A.FileState!=2";
  if (!q.from.empty()) {
    text += " AND A.CreateTime>=?";
    args->emplace_back(q.from);
  }
  if (!q.to.empty()) {
    // Every time of that day sorts below "<day> ~".
    text += " AND A.CreateTime<?";
    args->emplace_back(q.to + " ~");
  }
  if (q.anyLabel && !q.labelIds.empty()) {
    text += " AND EXISTS (SELECT 1 FROM File2Label L WHERE L.FileId=A.FileId AND L.FileLabelId IN (" +
            inList(q.labelIds, args) + "))";
  } else {
    for (int64_t id : q.labelIds) {
      text += " AND EXISTS (SELECT 1 FROM File2Label L WHERE L.FileId=A.FileId AND L.FileLabelId=?)";
      args->emplace_back(id);
    }
  }
  text += " AND EXISTS (SELECT 1 FROM File2FileDetail C WHERE C.FileId=A.FileId)";
  return text;
}

// The page's order: newest first, ties by the higher id (the CreateTime
// index's own order).
constexpr const char* kNewestFirst = " ORDER BY A.CreateTime DESC, A.FileId DESC";

// The keyset of a page of `q`: after a cursor only the files that follow it
// in the page's order, then that order; the cursor's values appended to `args`.
std::string Keyset(const FilePageQuery& q, sql::Args* args) {
  std::string text;
  if (q.hasCursor) {
    text = " AND (A.CreateTime<? OR (A.CreateTime=? AND A.FileId<?))";
    args->emplace_back(q.cursorTime);
    args->emplace_back(q.cursorTime);
    args->emplace_back(q.cursorId);
  }
  return text + kNewestFirst;
}

// A grid cell's columns of MediaFile A with its first detail and its type.
constexpr const char* kCardSelect =
    "SELECT A.FileId, (SELECT B.FileDetailId FROM File2FileDetail B WHERE B.FileId=A.FileId ORDER BY "
    "B.rowid LIMIT 1) AS DetailId, A.FileName, A.CreateTime, A.FileSize, A.FileMD5, A.FileState, "
    "A.ThumbnailPath, D.FileAttr, D.FileType, A.RootPathId FROM MediaFile A, "
    "FileType D WHERE D.FileTypeId=A.FileTypeId AND ";

// A row of kCardSelect, its thumbnail path joined to `root`'s folder.
FileCard ReadCard(const sql::Stmt& r, const RootPath* root) {
  FileCard c;
  c.FileId = r.Int(0);
  c.FileDetailId = r.Int(1);
  c.FileName.assign(r.TextView(2));
  c.CreateTime.assign(r.TextView(3));
  c.FileSize = r.Int(4);
  c.FileMD5.assign(r.TextView(5));
  c.FileState = r.Int(6);
  const std::string_view thumb = r.TextView(7);
  c.HasThumbnail = !thumb.empty();
  if (c.HasThumbnail) {
    // Joined as every read joins it: no separator added.
    if (root != nullptr) c.ThumbnailPath.assign(root->RThumbnailPath);
    c.ThumbnailPath.append(thumb);
  }
  c.FileAttr = FromInt<datalayer::FileAttr>(r.Int(8));
  c.FileType = FromInt<ThumbKind>(r.Int(9));
  return c;
}

// Ids per statement when the word index has chosen the files.
constexpr size_t kIdsPerStatement = 500;
// Above this many files chosen by their words, they are not looked up by
// id: a page with labels walks the page's own statement, and a count with
// labels intersects them with the labels' links.
constexpr size_t kDenseIds = 4000;

// " AND A.FileId IN (?,...)" for ids[at, at+n), its values appended to `args`.
std::string IdSlice(const std::vector<int64_t>& ids, size_t at, size_t n, sql::Args* args) {
  return " AND A.FileId IN (" + inList(ids, at, n, args) + ")";
}

}  // namespace

Error VelmoraDB::listFilePageByWords(const FilePageQuery& q, const std::string& select, const std::string& where,
                                     const sql::Args& args, std::vector<FileCard>* out) {
  // The index gives the files of the words, the recycle state, the dates and
  // the cursor. Without labels that is the page's files, newest first, looked
  // up by id. With labels: a few files are looked up by id, a slice at a
  // time, each slice's newest kept, then merged; many files are found by
  // walking the page's own statement newest first until the page is full.
  WordQuery wq;
  wq.recycled = q.recycled ? RecycledFiles::kOnly : RecycledFiles::kLeaveOut;
  wq.from = q.from;
  wq.to = q.to;
  wq.order = q.labelIds.empty() ? FileOrder::kNewest : FileOrder::kId;
  wq.hasCursor = q.hasCursor;
  wq.cursorTime = q.cursorTime;
  wq.cursorId = q.cursorId;
  if (q.labelIds.empty()) wq.limit = static_cast<size_t>(q.limit);
  std::vector<int64_t> ids;
  int64_t total = 0;
  if (Error err = matchWords("ListFilePage", q.text, wq, &ids, &total)) return err;
  const auto newer = [](const FileCard& a, const FileCard& b) {
    return a.CreateTime != b.CreateTime ? a.CreateTime > b.CreateTime : a.FileId > b.FileId;
  };
  return whenOpen<ReadView>([&](const ReadView& v) -> Error {
    std::vector<FileCard> cards;
    const size_t limit = static_cast<size_t>(q.limit);
    if (ids.size() > kDenseIds) {
      // The ids are in id order. The page's statement is the one without
      // words, cursor included, stepped only until the page is full.
      sql::Args all = args;
      const std::string text = std::string(kCardSelect) + where + Keyset(q, &all);
      std::unique_ptr<sql::Stmt> stmt;
      if (Error err = prepare("ListFilePage", v.db(), text, &stmt)) return err;
      if (Error err = stmt->Query(all)) return logFailure("ListFilePage", ",exec:", err);
      while (cards.size() < limit && stmt->Next()) {
        if (std::binary_search(ids.begin(), ids.end(), stmt->Int(0))) {
          cards.push_back(ReadCard(*stmt, findRootPathById(*v, stmt->Int(10))));
        }
      }
      if (stmt->err()) return logFailure("ListFilePage", ",exec:", stmt->err());
      *out = std::move(cards);
      return Error();
    }
    for (size_t at = 0; at < ids.size(); at += kIdsPerStatement) {
      const size_t n = std::min(kIdsPerStatement, ids.size() - at);
      sql::Args slice = args;
      const std::string text = select + where + IdSlice(ids, at, n, &slice) + kNewestFirst + " LIMIT ?";
      slice.emplace_back(static_cast<int64_t>(limit));
      Error err = queryRows("ListFilePage", v.db(), text, slice, [&cards, &v](const sql::Stmt& r) {
        cards.push_back(ReadCard(r, findRootPathById(*v, r.Int(10))));
      });
      if (err) return err;
    }
    std::sort(cards.begin(), cards.end(), newer);
    if (cards.size() > limit) cards.resize(limit);
    *out = std::move(cards);
    return Error();
  });
}

Error VelmoraDB::countFilePageByWords(const FilePageQuery& q, const std::string& where, const sql::Args& args,
                                      int64_t* out) {
  WordQuery wq;
  wq.recycled = q.recycled ? RecycledFiles::kOnly : RecycledFiles::kLeaveOut;
  wq.from = q.from;
  wq.to = q.to;
  wq.order = FileOrder::kId;
  wq.limit = q.labelIds.empty() ? 1 : 0;  // without labels the index's count is the answer
  std::vector<int64_t> ids;
  int64_t total = 0;
  if (Error err = matchWords("ListFilePage", q.text, wq, &ids, &total)) return err;
  if (q.labelIds.empty()) {
    *out = total;
    return Error();
  }
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    int64_t n = 0;
    if (ids.size() > kDenseIds) {
      // Many files hold the words: they are intersected with the files each
      // label is linked to (with any label, with those of all of them), read
      // from the links alone through their label index. The word index has
      // already applied the recycle state and the dates, and holds only files
      // with a detail, so the links are all that is left to read. The ids
      // are in id order; keepLinked drops from `kept` the files linked to
      // none of `labels`, keeping each once however many links it has.
      std::vector<int64_t> kept = ids;
      const auto keepLinked = [&](const std::vector<int64_t>& labels) -> Error {
        sql::Args values;
        const std::string text = "SELECT FileId FROM File2Label WHERE FileLabelId IN (" + inList(labels, &values) + ")";
        std::vector<int64_t> linked;
        Error err = queryRows("CountFilePage", v.db(), text, values,
                              [&linked](const sql::Stmt& r) { linked.push_back(r.Int(0)); });
        if (err) return err;
        std::sort(linked.begin(), linked.end());
        std::vector<int64_t> both;
        std::set_intersection(kept.begin(), kept.end(), linked.begin(), linked.end(), std::back_inserter(both));
        kept = std::move(both);
        return Error();
      };
      if (q.anyLabel) {
        if (Error err = keepLinked(q.labelIds)) return err;
      } else {
        for (size_t i = 0; i < q.labelIds.size() && !kept.empty(); ++i) {
          if (Error err = keepLinked({q.labelIds[i]})) return err;
        }
      }
      *out = static_cast<int64_t>(kept.size());
      return Error();
    }
    for (size_t at = 0; at < ids.size(); at += kIdsPerStatement) {
      sql::Args slice = args;
      const std::string text = "SELECT COUNT(*) FROM MediaFile A WHERE " + where +
                               IdSlice(ids, at, std::min(kIdsPerStatement, ids.size() - at), &slice);
      Error err = queryRows("CountFilePage", v.db(), text, slice, [&n](const sql::Stmt& r) { n += r.Int(0); });
      if (err) return err;
    }
    *out = n;
    return Error();
  });
}

Error VelmoraDB::ListFilePage(const FilePageQuery& q, std::vector<FileCard>* out) {
  out->clear();
  if (q.limit < 1 || q.limit > kMaxPage) return Errorf("ListFilePage: a page holds 1 to %d files", kMaxPage);
  if (Error err = CheckPageQuery(q)) return err;
  sql::Args args;
  if (!q.text.empty()) {
    const std::string where = PageConditions(q, &args);
    // Looked up by id: the CreateTime index that serves the page's order
    // would walk every file for a few hundred ids.
    std::string select = kCardSelect;
    select.replace(select.find("MediaFile A,"), 12, "MediaFile A NOT INDEXED,");
    return listFilePageByWords(q, select, where, args, out);
  }
  std::string text = kCardSelect;
  text += PageConditions(q, &args);
  text += Keyset(q, &args) + " LIMIT ?";
  args.emplace_back(static_cast<int64_t>(q.limit));
  return whenOpen<ReadView>([&](const ReadView& v) -> Error {
    std::vector<FileCard> cards;
    cards.reserve(static_cast<size_t>(q.limit));
    Error err = queryRows("ListFilePage", v.db(), text, args, [&cards, &v](const sql::Stmt& r) {
      cards.push_back(ReadCard(r, findRootPathById(*v, r.Int(10))));
    });
    if (err) return err;
    *out = std::move(cards);
    return Error();
  });
}

Error VelmoraDB::CountFilePage(const FilePageQuery& q, int64_t* out) {
  *out = 0;
  if (Error err = CheckPageQuery(q)) return err;
  sql::Args args;
  if (!q.text.empty()) return countFilePageByWords(q, PageConditions(q, &args), args, out);
  const std::string text = "SELECT COUNT(*) FROM MediaFile A WHERE " + PageConditions(q, &args);
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    int64_t n = 0;
    Error err = queryRows("CountFilePage", v.db(), text, args, [&n](const sql::Stmt& r) { n = r.Int(0); });
    if (err) return err;
    *out = n;
    return Error();
  });
}

Error VelmoraDB::GetMonthCounts(bool recycled, std::vector<MonthCount>* out) {
  out->clear();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    std::vector<MonthCount> months;
    Error err = queryRows(
        "GetMonthCounts", v.db(),
        std::string("SELECT substr(CreateTime,1,7) AS M, COUNT(*) FROM MediaFile "
                    "WHERE ") +
            (recycled ? "FileState=2" : "FileState!=2") + " GROUP BY M ORDER BY M DESC",
        {}, [&months](const sql::Stmt& r) { months.push_back({std::string(r.TextView(0)), r.Int(1)}); });
    if (err) return err;
    *out = std::move(months);
    return Error();
  });
}

Error VelmoraDB::ListPairedDevices(std::vector<PairedDevice>* out) {
  out->clear();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    std::vector<PairedDevice> devices;
    Error err = queryRows("ListPairedDevices", v.db(),
                          "SELECT Id, ClientName, ClientUUID, LoginTime FROM LocalClientLoginInfo ORDER BY "
                          "LoginTime DESC, Id DESC",
                          {}, [&devices](const sql::Stmt& r) {
                            devices.push_back({r.Int(0), std::string(r.TextView(1)), std::string(r.TextView(2)),
                                               std::string(r.TextView(3))});
                          });
    if (err) return err;
    *out = std::move(devices);
    return Error();
  });
}

}  // namespace datalayer
