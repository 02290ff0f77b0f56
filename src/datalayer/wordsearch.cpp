// The word index's side of the catalogue: its build at start, the reads of
// changed files after a write has committed, and the words of a search.
//
// The build reads the files in id order, 2,000 a statement, so that no
// statement holds the file for long beside the service's writes, and logs
// its progress; a write meanwhile notes its files, which the build reads
// again before it installs what it read (wordindex.h).
#include <algorithm>
#include <chrono>

#include "datalayer/database.h"
#include "datalayer/statements.h"
#include "platform/log/Log.h"
#include "util/wordfold.h"

namespace datalayer {

namespace {

// A file with its first detail, as the listings join them.
constexpr const char* kWordSelect =
    "SELECT A.FileId, A.FileState, A.CreateTime, A.FileName, C.Title, C.Sketch, C.FileDetail FROM MediaFile A "
    "JOIN File2FileDetail B ON B.rowid=(SELECT MIN(B2.rowid) FROM File2FileDetail B2 WHERE B2.FileId=A.FileId) "
    "JOIN FileDetail C ON C.FileDetailId=B.FileDetailId WHERE ";

constexpr int64_t kBuildRows = 2000;
constexpr size_t kIdsPerStatement = 500;

}  // namespace

Error VelmoraDB::readWordRows(sql::Querier& q, const std::string& where, const sql::Args& args,
                              std::vector<WordRow>* out) {
  return queryRows("WordIndex", q, std::string(kWordSelect) + where, args, [out](const sql::Stmt& r) {
    WordRow w;
    w.FileId = r.Int(0);
    w.FileState = r.Int(1);
    w.CreateTime.assign(r.TextView(2));
    w.FileName.assign(r.TextView(3));
    w.Title.assign(r.TextView(4));
    w.Sketch.assign(r.TextView(5));
    w.Note.assign(r.TextView(6));
    out->push_back(std::move(w));
  });
}

Error VelmoraDB::readWordRowsOfIds(sql::Querier& q, const std::vector<int64_t>& ids, std::vector<WordRow>* out) {
  for (size_t at = 0; at < ids.size(); at += kIdsPerStatement) {
    const size_t n = std::min(kIdsPerStatement, ids.size() - at);
    sql::Args args;
    const std::string where = "A.FileId IN (" + inList(ids, at, n, &args) + ")";
    if (Error err = readWordRows(q, where, args, out)) return err;
  }
  return Error();
}

void VelmoraDB::buildWords() {
  const auto start = std::chrono::steady_clock::now();
  sql::DB& db = SqlView(*this).db();
  int64_t total = 0;
  Error err = queryRows("WordIndex", db, "SELECT COUNT(*) FROM MediaFile", {},
                        [&total](const sql::Stmt& r) { total = r.Int(0); });
  if (err) {
    words_.Failed(err.message());
    return;
  }
  LOG_INFOF("word index: reading the words of %lld files", static_cast<long long>(total));
  words_.SetProgress(0, total);
  WordIndex::Entries entries;
  int64_t after = 0, read = 0, nextLog = 20000;
  auto lastLog = start;
  for (;;) {
    if (stopWords_.load()) return;
    std::vector<WordRow> rows;
    err = readWordRows(db, "A.FileId>? ORDER BY A.FileId LIMIT ?", {after, kBuildRows}, &rows);
    if (err) {
      words_.Failed(err.message());
      return;
    }
    if (rows.empty()) break;
    after = rows.back().FileId;
    read += static_cast<int64_t>(rows.size());
    WordIndex::AddRows(std::move(rows), &entries);
    words_.SetProgress(read, total);
    const auto now = std::chrono::steady_clock::now();
    if (read >= nextLog || now - lastLog > std::chrono::seconds(5)) {
      LOG_INFOF("word index: %lld of %lld files read", static_cast<long long>(read), static_cast<long long>(total));
      nextLog = read + 20000;
      lastLog = now;
    }
  }
  {
    // Files written while the build read are read again, their refreshes held
    // back meanwhile, so that what is installed is what the file holds.
    platform::MutexLock l(words_.refreshMu);
    const std::vector<int64_t> changed = words_.TakeChanged();
    for (int64_t id : changed) entries.erase(id);
    std::vector<WordRow> rows;
    err = readWordRowsOfIds(db, changed, &rows);
    if (err) {
      words_.Failed(err.message());
      return;
    }
    WordIndex::AddRows(std::move(rows), &entries);
    words_.Install(std::move(entries));
  }
  int64_t files = 0, bytes = 0;
  words_.Size(&files, &bytes);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  LOG_INFOF("word index: ready, %lld files in %.0f ms, %.1f MiB", static_cast<long long>(files), ms,
            static_cast<double>(bytes) / (1024.0 * 1024.0));
}

bool VelmoraDB::WaitForWordIndex(std::chrono::milliseconds wait) {
  return isOpen_ && !words_.WaitReady(wait);
}

void VelmoraDB::refreshWords(const std::vector<int64_t>& ids) {
  if (ids.empty() || !isOpen_) return;
  platform::MutexLock l(words_.refreshMu);
  if (!words_.Ready()) {
    words_.Changed(ids);  // the build reads them
    return;
  }
  sql::DB& db = SqlView(*this).db();
  std::vector<WordRow> rows;
  if (readWordRowsOfIds(db, ids, &rows)) {
    // The files leave the index (a search misses them) rather than keep
    // words they may no longer have; their next write brings them back.
    LOG_ERRORF("word index: %lld changed files not read again", static_cast<long long>(ids.size()));
    rows.clear();
  }
  words_.Refreshed(ids, std::move(rows));
}

void VelmoraDB::refreshWordsOfMd5(const std::string& md5) {
  if (!isOpen_) return;
  std::vector<int64_t> ids;
  Error err = queryRows("WordIndex", SqlView(*this).db(), "SELECT FileId FROM MediaFile WHERE FileMD5=?", {md5},
                        [&ids](const sql::Stmt& r) { ids.push_back(r.Int(0)); });
  if (err) LOG_ERROR("word index: the files of a changed digest not read again");
  refreshWords(ids);
}

void VelmoraDB::refreshWordsOfDetail(int64_t detailId, int64_t fileId) {
  if (!isOpen_) return;
  std::vector<int64_t> ids{fileId};
  Error err = queryRows("WordIndex", SqlView(*this).db(), "SELECT FileId FROM File2FileDetail WHERE FileDetailId=?",
                        {detailId}, [&ids](const sql::Stmt& r) { ids.push_back(r.Int(0)); });
  if (err) LOG_ERROR("word index: the files of a changed detail not read again");
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  refreshWords(ids);
}

Error VelmoraDB::matchWords(const char* op, const std::string& text, WordQuery wq, std::vector<int64_t>* ids,
                            int64_t* total) {
  ids->clear();
  *total = 0;
  if (!isOpen_) return notOpenError();
  std::string refused;
  wq.words = util::SearchWords(text, &refused);
  if (!refused.empty()) return Error(ErrorCode::kBadInput, std::string(op) + ": " + refused, refused);
  Error err = words_.Match(wq, kWordIndexWait, ids, total);
  if (err) return err.Wrapped(std::string(op) + ": " + err.message());
  return Error();
}

}  // namespace datalayer
