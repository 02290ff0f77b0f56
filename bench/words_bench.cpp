// words_bench: the search by words on 100,000 files, as both clients ask it,
// against a scan of the same texts by the engine and against the same
// listings without words, all in the same run.
//
//   build/bench/words_bench [folder]
//
// Builds a catalogue of 100,000 files (IMG_000000.jpg ...; every 100th file
// titled "Été à Paris", every 1,000th noted "Kraków market", every file a
// short note; a label on every third file) in a folder of its own below
// `folder` (default /tmp), opens it and times the word index's build and
// memory, then, best of five, each search: the catalogue's answer (every
// record, as `vlctl search --text` gets it, or the gallery's first page with
// its count), the engine's scan of names, titles and notes for the same word
// (LIKE, which folds no accent: the scan this index replaces), and the same
// listing without words. Target: every answer within 50 ms.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "datalayer/database.h"
#include "datalayer/newcatalogue.h"
#include "platform/log/Logger.h"
#include "platform/sql/DB.h"
#include "platform/sql/Tx.h"
#include "support/BenchCatalogue.h"
#include "support/BenchUtil.h"

namespace {

using benchutil::Best;
using benchutil::Check;
using benchutil::Now;

constexpr int kFiles = 100000;
constexpr char kBenchKey[] = "5EA2C45EA2C45EA2C45EA2C45EA2C45EA2C45EA2C45EA2C45EA2C45EA2C45EA2";
constexpr int64_t kLabel = 5;

void AddWords(const std::string& path) {
  std::unique_ptr<sql::DB> db;
  std::unique_ptr<sql::Tx> tx = benchutil::BeginFill(path, kBenchKey, &db);
  const char* steps[] = {
      "UPDATE FileDetail SET Title=CASE WHEN FileId%100=0 THEN 'Été à Paris' ELSE '' END, "
      "FileDetail=CASE WHEN FileId%1000=7 THEN 'Kraków market, early morning' ELSE 'a note of file '||FileId END",
      "INSERT INTO FileLabel(FileLabelId, FFileLabel, LabelLevel, CreateMode, CreateTime, ModifyTime, LabelAttr, "
      "LabelType, IsCanDel, LabelName) VALUES (5, 0, 1, 1, '2020-01-01 00:00:00', '2020-01-01 00:00:00', 1, 1, 1, "
      "'Family')",
      "INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) SELECT 5, FileId, FileDetailId FROM "
      "File2FileDetail WHERE FileId%3=0",
  };
  for (const char* s : steps) {
    std::unique_ptr<sql::Stmt> stmt;
    Check(tx->Prepare(s, &stmt), "prepare");
    Check(stmt->Exec({}), "words");
  }
  Check(tx->Commit(), "commit");
}

struct Search {
  const char* what;
  std::string text;
  std::string from, to;
  bool label = false;
  bool page = false;  // the gallery's first page and count, else every record
};

size_t Answer(datalayer::VelmoraDB& db, const Search& s, bool words) {
  if (s.page) {
    datalayer::FilePageQuery q;
    if (words) q.text = s.text;
    q.from = s.from;
    q.to = s.to;
    if (s.label) q.labelIds = {kLabel};
    q.limit = 100;
    std::vector<datalayer::FileCard> cards;
    Check(db.ListFilePage(q, &cards), "page");
    int64_t n = 0;
    Check(db.CountFilePage(q, &n), "count");
    return static_cast<size_t>(n);
  }
  datalayer::FileSetQuery q;
  if (words) q.text = s.text;
  q.from = s.from;
  q.to = s.to;
  if (s.label) q.terms = {{kLabel, ""}};
  std::vector<datalayer::FileInfo> files;
  Check(db.ListFileSet(q, &files), "list");
  return files.size();
}

// The engine's own scan of the texts for the search's first word, with the
// other conditions: what a search without an index would run.
size_t Scan(sql::DB& db, const Search& s) {
  std::string word = s.text.substr(0, s.text.find(' '));
  std::string text =
      "SELECT A.FileId FROM MediaFile A JOIN File2FileDetail B ON B.rowid=(SELECT MIN(B2.rowid) FROM File2FileDetail "
      "B2 WHERE B2.FileId=A.FileId) JOIN FileDetail C ON C.FileDetailId=B.FileDetailId WHERE A.FileState!=2 AND "
      "(A.FileName LIKE ?1 OR C.Title LIKE ?1 OR C.Sketch LIKE ?1 OR C.FileDetail LIKE ?1)";
  sql::Args args{"%" + word + "%"};
  if (!s.from.empty()) {
    text += " AND A.CreateTime>=?2";
    args.emplace_back(s.from);
  }
  if (!s.to.empty()) {
    text += s.from.empty() ? " AND A.CreateTime<?2" : " AND A.CreateTime<?3";
    args.emplace_back(s.to + " ~");
  }
  if (s.label) text += " AND EXISTS (SELECT 1 FROM File2Label L WHERE L.FileId=A.FileId AND L.FileLabelId=5)";
  text += " ORDER BY A.CreateTime DESC, A.FileId DESC";
  if (s.page) text += " LIMIT 100";
  std::unique_ptr<sql::Stmt> stmt;
  Check(db.Prepare(text, &stmt), "prepare scan");
  Check(stmt->Query(args), "scan");
  size_t n = 0;
  while (stmt->Next()) ++n;
  Check(stmt->err(), "scan");
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : "/tmp";
  vlog::InstallFilters({});
  if (!benchutil::EnoughFreeSpace(base, 150, 512)) return 1;
  const std::string work = benchutil::MakeKeyedWorkDir(base, "words_bench", kBenchKey);
  const std::string path = work + "/words.dat";
  Check(datalayer::CreateCatalogue(path, kBenchKey), "create");
  double t0 = Now();
  benchutil::PopulateFiles(path, kBenchKey, kFiles);
  AddWords(path);
  std::printf("built %d files in %.1f s\n", kFiles, Now() - t0);

  datalayer::VelmoraDB db;
  db.SetKeyBase(work);
  t0 = Now();
  Check(db.Init(path), "init");
  const double opened = Now() - t0;
  if (!db.WaitForWordIndex(std::chrono::seconds(120))) {
    std::printf("the word index was not built\n");
    return 1;
  }
  const double built = Now() - t0;
  int64_t files = 0, bytes = 0;
  db.WordIndexSize(&files, &bytes);
  std::printf("opened in %.1f ms; word index of %lld files ready after %.0f ms, %.1f MiB (%.0f bytes a file)\n",
              opened * 1e3, static_cast<long long>(files), built * 1e3, bytes / 1048576.0,
              static_cast<double>(bytes) / static_cast<double>(files));

  sql::ConnOptions opts;
  opts.path = path;
  opts.passphrase = kBenchKey;
  std::unique_ptr<sql::DB> raw;
  Check(sql::DB::Open(opts, &raw), "open");

  const std::vector<Search> searches = {
      {"a rare word in notes (100 files)", "krakow", "", "", false, false},
      {"two words, title (1,000 files)", "ete paris", "", "", false, false},
      {"a part of names (100 files)", "img_0421", "", "", false, false},
      {"words and half a year", "paris", "2019-06-01", "2019-12-31", false, false},
      {"words and a label", "paris", "", "", true, false},
      {"gallery page: rare word", "krakow", "", "", false, true},
      {"gallery page: every file's word", "img", "", "", false, true},
      {"gallery page: every file's word and a label", "img", "", "", true, true},
      {"every record: every file's word", "img", "", "", false, false},
  };
  std::printf("\n%-46s %8s %10s %8s %12s %8s\n", "search", "files", "words ms", "scan ms", "no words ms",
              "target");
  bool met = true;
  for (const Search& s : searches) {
    size_t n = 0, plain = 0;
    const double words = Best(5, [&] { n = Answer(db, s, true); });
    const double scan = Best(5, [&] { (void)Scan(*raw, s); });
    const double none = Best(5, [&] { plain = Answer(db, s, false); });
    const bool ok = words * 1e3 <= 50.0;
    met = met && ok;
    std::printf("%-46s %8zu %10.1f %8.1f %12.1f %8s\n", s.what, n, words * 1e3, scan * 1e3, none * 1e3,
                ok ? "ok" : "MISSED");
    if (s.page) {
      // The page and its count apart.
      datalayer::FilePageQuery q;
      q.text = s.text;
      if (s.label) q.labelIds = {kLabel};
      q.limit = 100;
      std::vector<datalayer::FileCard> cards;
      int64_t total = 0;
      const double page = Best(5, [&] { Check(db.ListFilePage(q, &cards), "page"); });
      const double count = Best(5, [&] { Check(db.CountFilePage(q, &total), "count"); });
      std::printf("  %-44s %8s %10.1f   count %.1f ms\n", "page", "", page * 1e3, count * 1e3);
    }
    (void)plain;
  }
  std::printf("\nevery answer within 50 ms: %s\n", met ? "yes" : "no");
  raw.reset();
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return 0;
}
