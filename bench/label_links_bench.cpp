// Times SaveFileLabelRelates linking one detail to 5,000, 10,000, 20,000 and
// 40,000 labels, first as new links and then again with every id already
// linked, beside the same inserts run by the `sqlcipher` shell in one
// transaction, and prints the cost per id, how it grows with the list
// (target: flat, at most 1.5 times the cost at 5,000) and the ratio ours /
// shell.
//
//   label_links_bench [folder, default /tmp]
//
// The shell's own start-up (opening and keying the file) is measured in the
// same run and taken off its times. The catalogue is made with a throw-away
// bench key and removed afterwards.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "datalayer/database.h"
#include "datalayer/newcatalogue.h"
#include "platform/log/Logger.h"
#include "support/BenchUtil.h"

namespace {

const char kBenchKey[] = "1AB5E1B51AB5E1B51AB5E1B51AB5E1B51AB5E1B51AB5E1B51AB5E1B51AB5E1B5";
const int kRepeats = 5;
const int kSizes[] = {5000, 10000, 20000, 40000};

using benchutil::Check;

// A new media file with its detail; returns both ids.
void NewFile(datalayer::VelmoraDB& db, int n, int64_t* fileId, int64_t* detailId) {
  char md5[40];
  std::snprintf(md5, sizeof md5, "B%031X", n);
  std::string name = "IMG_" + std::to_string(n) + ".jpg";
  Check(db.InsertFileInfo(benchutil::SamplePhoto(name, md5), fileId), "insert file");
  datalayer::FileDetail d;
  bool found = false;
  Check(db.GetFileOfDetailbyFileId(*fileId, &d, &found), "detail");
  if (!found) Check(Error("new file has no detail"), "detail");
  *detailId = d.FileDetailId;
}

// The links the call writes, as plain inserts in one transaction.
std::string ShellScript(int64_t fileId, int64_t detailId, int count) {
  std::string s = benchutil::ShellPreamble(kBenchKey) + "BEGIN IMMEDIATE;\n";
  const std::string tail = "," + std::to_string(fileId) + "," + std::to_string(detailId) + ");\n";
  for (int i = 1; i <= count; ++i) {
    s += "INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) VALUES (" + std::to_string(i) + tail;
  }
  return s + "COMMIT;\n";
}

struct Row {
  int ids;
  double fresh;   // seconds, every id a new link
  double linked;  // seconds, every id already linked
  double shell;   // seconds, the shell's inserts
};

// One size on a catalogue of its own, so that every size starts from the
// same table: best of kRepeats, each on a new file's detail.
Row RunSize(const std::string& dir, int n) {
  const std::string path = dir + "/links_" + std::to_string(n) + ".dat";
  Check(datalayer::CreateCatalogue(path, kBenchKey), "create");
  datalayer::VelmoraDB db;
  db.SetKeyBase(dir);
  Check(db.Init(path), "init");
  int64_t rootId = 0;
  Check(db.SaveFileRootPath("/srv/photos", "/srv/thumbs", &rootId), "root path");
  const std::string startScript = benchutil::WriteScript(
      dir, "start", benchutil::ShellPreamble(kBenchKey) + "SELECT COUNT(*) FROM FileType;\n");
  const double shellStart = benchutil::Best(kRepeats, [&] { benchutil::ShellSeconds(path, startScript); });

  std::vector<int64_t> ids;
  for (int i = 1; i <= n; ++i) ids.push_back(i);
  Row row{n, 1e30, 1e30, 1e30};
  int files = 0;
  for (int r = 0; r < kRepeats; ++r) {
    int64_t fileId = 0, detailId = 0;
    NewFile(db, ++files, &fileId, &detailId);
    double start = benchutil::Now();
    Check(db.SaveFileLabelRelates(fileId, detailId, ids), "link new");
    row.fresh = std::min(row.fresh, benchutil::Now() - start);
    bool linked = false;
    Check(db.IsFileRelatedLabel(detailId, n, &linked), "check");
    if (!linked) Check(Error("the last id was not linked"), "check");
    start = benchutil::Now();
    Check(db.SaveFileLabelRelates(fileId, detailId, ids), "link again");
    row.linked = std::min(row.linked, benchutil::Now() - start);

    NewFile(db, ++files, &fileId, &detailId);
    std::string script = benchutil::WriteScript(dir, "links", ShellScript(fileId, detailId, n));
    row.shell = std::min(row.shell, std::max(1e-6, benchutil::ShellSeconds(path, script) - shellStart));
  }
  std::filesystem::remove(path);
  return row;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string base = argc > 1 ? argv[1] : "/tmp";
  if (!benchutil::EnoughFreeSpace(base, 100, 512)) return 1;
  vlog::InstallFilters({});  // the catalogue's debug records would swamp the output
  const std::string dir = benchutil::MakeKeyedWorkDir(base, "label_links_bench", kBenchKey);

  std::vector<Row> rows;
  for (int n : kSizes) {
    rows.push_back(RunSize(dir, n));
    const Row& row = rows.back();
    std::printf("%6d ids: new %7.3f s, already linked %7.3f s, shell inserts %7.3f s\n", n, row.fresh,
                row.linked, row.shell);
  }

  std::printf("\n%8s %14s %8s %14s %8s %14s %12s\n", "ids", "new us/id", "growth", "linked us/id",
              "growth", "shell us/id", "ours/shell");
  const Row& first = rows.front();
  auto per = [](double s, int n) { return s * 1e6 / n; };
  for (const Row& r : rows) {
    std::printf("%8d %14.2f %8.2f %14.2f %8.2f %14.2f %12.2f\n", r.ids, per(r.fresh, r.ids),
                per(r.fresh, r.ids) / per(first.fresh, first.ids), per(r.linked, r.ids),
                per(r.linked, r.ids) / per(first.linked, first.ids), per(r.shell, r.ids),
                r.fresh / r.shell);
  }
  std::printf("(growth: cost per id against %d ids, target at most 1.5; ours/shell: new links)\n",
              first.ids);
  std::filesystem::remove_all(dir);
  return 0;
}
