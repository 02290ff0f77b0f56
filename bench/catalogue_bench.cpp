// Times the label listing (GetFileLabels), the files of a label
// (GetLabelOfFileIds) and the date-and-label search (SearchFiles) on
// catalogues of 10,000 and 100,000 files over 1,000 labels, each beside the
// same statements run by the `sqlcipher` shell on the same file, and prints
// the ratio ours / shell (target: at most 1.5; the listing at most 1.1) and
// the growth from 10k to 100k (the listing's no steeper than the shell's).
//
//   catalogue_bench [folder, default /tmp]
//
// The shell's own start-up (opening and keying the file) is measured in the
// same run and taken off its times. The catalogues are made with a throw-away
// bench key and removed afterwards.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "datalayer/database.h"
#include "datalayer/newcatalogue.h"
#include "platform/log/Logger.h"
#include "platform/sql/DB.h"
#include "support/BenchCatalogue.h"
#include "support/BenchUtil.h"

namespace {

// CreateCatalogue, BeginFill, the shell's preamble and the key file made in main all have to use
// this same key, since an encrypted catalogue opens only with the key it was made with.
const char kBenchKey[] = "BE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3E";
// The user labels take the ids 1 to 990. Populate, SearchLabels and the label queries all reduce
// modulo this number and add 1, so a change here moves them together.
const int kUserLabels = 990;
const int kDeviceLabels = 10;
const int kRepeats = 3;

using benchutil::BeginFill;
using benchutil::Check;
using benchutil::Now;
using benchutil::Quote;

double ShellSeconds(const std::string& db, const std::string& script) { return benchutil::ShellSeconds(db, script); }

std::string Preamble() { return benchutil::ShellPreamble(kBenchKey); }

// Files spread over 60 months; most in one user label, some in a device
// label, some unlabelled, some recycled.
void Populate(const std::string& path, int files) {
  // Declared before the transaction and the statements, so that on leaving the function it is
  // destroyed after them; they work on this connection.
  std::unique_ptr<sql::DB> db;
  std::unique_ptr<sql::Tx> tx = BeginFill(path, kBenchKey, &db);
  std::unique_ptr<sql::Stmt> label, file, detail, link, tag;
  Check(tx->Prepare("INSERT INTO FileLabel(FileLabelId, FFileLabel, LabelLevel, LabelType, LabelName, LabelUUID) "
                    "VALUES (?,?,?,?,?,?)", &label), "prepare");
  // User labels sit at the top level: parent 0, level 1, type 0, with an empty UUID.
  for (int i = 1; i <= kUserLabels; ++i) Check(label->Exec({i, 0, 1, 0, "label" + std::to_string(i), ""}), "label");
  for (int i = 1; i <= kDeviceLabels; ++i) {
    // Device labels get the ids 200000001 to 200000010 under parent 200000000 with type 16.
    // ListingScript tells them apart by exactly this type and parent, so the values here and the
    // tests there must stay in step.
    Check(label->Exec({200000000 + i, 200000000, 2, 16, "device" + std::to_string(i), "uuid" + std::to_string(i)}),
          "device");
  }
  Check(tx->Prepare("INSERT INTO MediaFile(FileTypeId, FileName, CreateTime, FileState, FileSize, FileMD5, FilePath) "
                    "VALUES (2,?,?,?,1000,?,?)", &file), "prepare");
  Check(tx->Prepare("INSERT INTO FileDetail(FileId, CreateTime, ModifyTime) VALUES (?, '20200101000000', "
                    "'20200101000000')", &detail), "prepare");
  Check(tx->Prepare("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", &link), "prepare");
  Check(tx->Prepare("INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) VALUES (?,?,?)", &tag), "prepare");
  // A fixed seed, so that repeated runs of one build fill the catalogue with the same files and
  // their times can be compared.
  std::mt19937 rng(42);
  for (int i = 0; i < files; ++i) {
    int month = static_cast<int>(rng() % 60);
    char when[32];
    // Month 0 to 59 becomes a year and a month: 47 gives 2015 + 3 = 2018 and 1 + 11 = 12, so
    // December 2018. Days stop at 28, which makes the date valid in February too. The zero-padded
    // text sorts in time order, which the ORDER BY and the date ranges rely on.
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", 2015 + month / 12, 1 + month % 12,
                  1 + static_cast<int>(rng() % 28), static_cast<int>(rng() % 24), static_cast<int>(rng() % 60),
                  static_cast<int>(rng() % 60));
    int kind = static_cast<int>(rng() % 10);  // 0-6 user label, 7 device, 8 unlabelled, 9 recycled
    sql::ExecResult res;
    char md5[40];
    // The file's number padded to 32 hex digits, so no two files share a digest: file 255 ends in
    // 00FF.
    std::snprintf(md5, sizeof md5, "%032X", i);
    Check(file->Exec({"f" + std::to_string(i) + ".jpg", when, kind == 9 ? 2 : 0, md5,
                      "/p/f" + std::to_string(i) + ".jpg"}, &res), "file");
    // Taken out at once, because the next insert reuses res and puts the detail's id in its place.
    int64_t fileId = res.last_insert_id;
    Check(detail->Exec({fileId}, &res), "detail");
    int64_t detailId = res.last_insert_id;
    Check(link->Exec({fileId, detailId}), "link");
    // Recycled files carry a user label as well, so a label's count is right only if it tests
    // FileState. With 10,000 files about 7,000 live and 1,000 recycled ones spread over 990
    // labels, roughly seven live files to a label.
    if (kind <= 6 || kind == 9) {
      Check(tag->Exec({1 + static_cast<int>(rng() % kUserLabels), fileId, detailId}), "tag");
    } else if (kind == 7) {
      Check(tag->Exec({200000001 + static_cast<int>(rng() % kDeviceLabels), fileId, detailId}), "tag");
    }
  }
  // The statements were prepared on the transaction, so they are released before the commit ends
  // it.
  label.reset();
  file.reset();
  detail.reset();
  link.reset();
  tag.reset();
  Check(tx->Commit(), "commit");
}

// The listing as one statement per label and per month label, with the
// values bound written in: the stored labels, each label's count and first
// file, each parent's months, and each month's first file looked up alone
// (GetFileLabels itself finds the first files of one parent's months in one
// statement).
std::string ListingScript(const std::vector<datalayer::FileLabel>& labels) {
  std::string s = Preamble();
  s += "SELECT FileLabelId, FFileLabel, LabelLevel, CreateMode, CreateTime, ModifyTime, LabelAttr, LabelType, "
       "IsCanDel, LabelName,  LabelUUID, LabelDetail, SmallIcon, LargeIcon FROM FileLabel ORDER BY "
       "FileLabelId,FFileLabel;\n";
  std::vector<int64_t> devices;
  // Walks the labels that GetFileLabels returned, so the script asks about the same ids, and the
  // same non-empty labels, as the call it is compared with. The branches follow the label's kind,
  // and their order matters: special ids and types are picked out before the plain-label case at
  // the end.
  for (const auto& l : labels) {
    std::string id = std::to_string(l.FileLabelId);
    // Type 32 marks the month labels. They are counted by the grouped statements further down, one
    // per parent, and get their first-file lookup in the last loop.
    if (l.LabelType == 32) continue;
    // Id 0 gets two plain counts, of labels and of files not recycled, and no first-file lookup,
    // hence the continue.
    if (l.FileLabelId == 0) {
      s += "SELECT COUNT(*) FROM FileLabel WHERE FileLabelId<100000000;\n";
      s += "SELECT COUNT(*) FROM MediaFile WHERE FileState!=2;\n";
      continue;
    }
    // Counts files that have a detail with no row in File2Label, which are the unlabelled ones;
    // the label's own id does not appear in the statement.
    if (l.FileLabelId == 100000000) {
      s += "SELECT COUNT(*) AS FileCount ,STRFTIME('%Y-%m-%d',MIN(CreateTime)) AS MinDate, "
           "STRFTIME('%Y-%m-%d',MAX(CreateTime)) AS MaxDate FROM MediaFile A WHERE A.FileState!=2 AND A.FileId IN  "
           "(SELECT FileId FROM File2FileDetail WHERE FileDetailId NOT IN (SELECT FileDetailId FROM File2Label)) ;\n";
    } else if (l.LabelType == 16) {
      s += "SELECT COUNT(*) AS FileCount, STRFTIME('%Y-%m-%d',MIN(CreateTime)) AS MinDate, "
           "STRFTIME('%Y-%m-%d',MAX(CreateTime)) AS MaxDate FROM MediaFile A WHERE  A.FileState!=2 AND A.FileId IN "
           "(SELECT FileId FROM File2FileDetail WHERE  FileId IN (SELECT FileId FROM File2Label WHERE FileLabelId = " +
           id + ")) ;\n";
    } else if (l.FileLabelId == 200100000) {
      // The one per-label count that wants FileState=2, the recycled files; the other branches
      // leave those out.
      s += "SELECT COUNT(*) AS FileCount,STRFTIME('%Y-%m-%d',MIN(CreateTime)) AS MinDate, "
           "STRFTIME('%Y-%m-%d',MAX(CreateTime)) FROM MediaFile WHERE FileState=2 ;\n";
    } else {
      s += "SELECT COUNT(*) AS FileCount,STRFTIME('%Y-%m-%d',MIN(CreateTime)) AS MinDate, "
           "STRFTIME('%Y-%m-%d',MAX(CreateTime)) AS MaxDate FROM MediaFile WHERE FileState!=2 AND FileId IN  "
           "(SELECT FileId FROM File2FileDetail WHERE FileDetailId IN (SELECT FileDetailId FROM File2Label WHERE "
           "FileLabelId=" + id + "));\n";
    }
    // An empty label gets no first-file statement, so the number of statements depends on the
    // counts in the catalogue as well as on the number of labels.
    if (l.FileCount > 0) {
      s += "SELECT FileId FROM MediaFile WHERE FileState!=2 AND FileId IN  (SELECT FileId FROM File2FileDetail "
           "WHERE FileDetailId IN (SELECT  FileDetailId FROM File2Label WHERE FileLabelId=" + id +
           ")) ORDER BY CreateTime LIMIT 0,1;\n";
    }
    // Remembers the device labels, since each is the parent of month labels and needs its own
    // grouped statement below.
    if (l.FFileLabel == 200000000) devices.push_back(l.FileLabelId);
  }
  // One statement yields all the months of the unlabelled files; the devices' months follow, one
  // statement per device.
  s += "SELECT STRFTIME('%Y-%m',A.CreateTime) AS VFileLabel, COUNT(*) AS FileCount ,STRFTIME('%Y-%m-%d',MIN(CreateTime)) "
       "AS MinDate, STRFTIME('%Y-%m-%d',MAX(CreateTime)) AS MaxDate FROM MediaFile A WHERE A.FileState!=2 AND A.FileId "
       "IN  (SELECT FileId FROM File2FileDetail WHERE FileDetailId NOT IN (SELECT FileDetailId FROM File2Label))  GROUP "
       "BY VFileLabel  ORDER BY VFileLabel;\n";
  for (int64_t d : devices) {
    s += "SELECT STRFTIME('%Y-%m',A.CreateTime) AS VFileLabel, COUNT(*) AS FileCount, "
         "STRFTIME('%Y-%m-%d',MIN(CreateTime)) AS MinDate, STRFTIME('%Y-%m-%d',MAX(CreateTime)) AS MaxDate FROM "
         "MediaFile A WHERE  A.FileState!=2 AND A.FileId IN (SELECT FileId FROM File2FileDetail WHERE  FileId IN "
         "(SELECT FileId FROM File2Label WHERE FileLabelId = " + std::to_string(d) +
         ")) GROUP BY VFileLabel  ORDER BY VFileLabel;\n";
  }
  for (const auto& l : labels) {
    if (l.LabelType != 32 || l.FileCount == 0) continue;
    // Months with an id below 200000000 belong to the unlabelled files, so their files are found
    // by having no label; the others are found through the parent label in FFileLabel. In both,
    // the label's name is the month itself, such as 2016-03, and is compared with the file's
    // creation month.
    if (l.FileLabelId < 200000000) {
      s += "SELECT FileId FROM MediaFile WHERE FileState!=2 AND FileId IN  (SELECT FileId FROM File2FileDetail WHERE "
           "FileDetailId NOT IN (SELECT FileDetailId FROM File2Label) UNION SELECT FileId FROM File2FileDetail WHERE "
           "FileDetailId IN (SELECT FileDetailId FROM File2Label WHERE FileLabelId=" + std::to_string(l.FFileLabel) +
           "))  AND STRFTIME('%Y-%m',CreateTime)=" + Quote(l.LabelName) + " ORDER BY CreateTime  LIMIT 0,1;\n";
    } else {
      s += "SELECT FileId FROM MediaFile WHERE FileState!=2 AND FileId IN (SELECT FileId FROM File2FileDetail WHERE "
           "FileDetailId IN (SELECT  FileDetailId FROM File2Label WHERE FileLabelId=" + std::to_string(l.FFileLabel) +
           ")) AND STRFTIME('%Y-%m',CreateTime)=" + Quote(l.LabelName) + " ORDER BY CreateTime  LIMIT 0,1;\n";
    }
  }
  return s;
}

const int kLabelQueries = 100;  // GetLabelOfFileIds calls per run
const int kSearches = 20;       // SearchFiles calls per run

std::vector<int32_t> SearchLabels(int k) {
  std::vector<int32_t> ids;
  // Gives 25 different ids from 1 to 990, as the offsets run from 0 to 312 and cannot wrap onto
  // each other. Search 0 asks for 1, 14, 27 up to 313; search 19 starts at 704 and wraps, ending
  // at 26. SearchScript and the timed calls both use this, so they look for the same labels.
  for (int i = 0; i < 25; ++i) ids.push_back(1 + (k * 37 + i * 13) % kUserLabels);
  return ids;
}

std::string LabelFilesScript() {
  std::string s = Preamble();
  for (int k = 0; k < kLabelQueries; ++k) {
    // The label is (k * 7) % 990 + 1, since * and % bind equally and run left to right: 1, 8, 15
    // up to 694, a hundred different labels. RunOne repeats the expression for its own calls, and
    // the two must agree.
    s += "SELECT FileId FROM MediaFile WHERE FileState!=2 AND FileId IN  (SELECT FileId FROM File2FileDetail WHERE "
         "FileDetailId IN (SELECT  FileDetailId FROM File2Label WHERE FileLabelId=" +
         std::to_string(1 + k * 7 % kUserLabels) + ")) ORDER BY CreateTime;\n";
  }
  return s;
}

std::string SearchScript() {
  std::string s = Preamble();
  for (int k = 0; k < kSearches; ++k) {
    // The bounds are compared as text: 2016-01-01 sorts before any time on that day, and the
    // 23:59:59 keeps the whole of the last day in. Recycled files are not filtered out here,
    // unlike in the label statements.
    s += "SELECT FileId FROM MediaFile WHERE CreateTime>='2016-01-01' AND CreateTime<='2018-12-31 23:59:59' AND "
         "FileId IN (SELECT FileId FROM File2FileDetail WHERE FileDetailId IN (SELECT FileDetailId FROM File2Label "
         "WHERE FileLabelId IN (";
    std::vector<int32_t> ids = SearchLabels(k);
    for (size_t i = 0; i < ids.size(); ++i) s += (i ? "," : "") + std::to_string(ids[i]);
    s += ")));\n";
  }
  return s;
}

template <typename F>
double Best(F f) {
  return benchutil::Best(kRepeats, f);
}

// One measured operation. Both times are in seconds and cover the whole batch of calls, not a
// single call.
struct Row {
  const char* name;
  double ours;
  double shell;
  double target;  // highest ratio ours / shell
};

std::vector<Row> RunOne(const std::string& dir, int files) {
  std::string path = dir + "/catalogue_" + std::to_string(files) + ".dat";
  // Clears a catalogue of the same name before a new one is made at that path.
  std::filesystem::remove(path);
  Check(datalayer::CreateCatalogue(path, kBenchKey), "create");
  double start = Now();
  Populate(path, files);
  std::printf("built %d files over %d labels in %.1f s\n", files, kUserLabels + kDeviceLabels, Now() - start);

  datalayer::VelmoraDB db;
  // Has to come before Init, which opens the encrypted file and needs the key found under this
  // folder.
  db.SetKeyBase(dir);
  Check(db.Init(path), "init");
  std::vector<datalayer::FileLabel> labels;
  // Not timed. It warms the catalogue up and also supplies the labels from which ListingScript is
  // built, so it must come before the scripts are written.
  Check(db.GetFileLabels(&labels), "warm-up");

  auto writeScript = [&](const std::string& name, const std::string& body) {
    return benchutil::WriteScript(dir, name, body);
  };
  // Opens and keys the file but does next to no work, so its time stands for the shell's start-up.
  std::string base = writeScript("baseline", Preamble() + "SELECT COUNT(*) FROM FileType;\n");
  std::string listing = writeScript("listing", ListingScript(labels));
  std::string labelFiles = writeScript("labelfiles", LabelFilesScript());
  std::string search = writeScript("search", SearchScript());

  double shellStart = Best([&] { ShellSeconds(path, base); });
  auto shell = [&](const std::string& script) {
    // The floor of a microsecond keeps the ratio finite and positive when noise makes a short
    // script no slower than the baseline: 10.1 ms less 10.2 ms would otherwise give a negative
    // time.
    return std::max(1e-6, Best([&] { ShellSeconds(path, script); }) - shellStart);
  };

  std::vector<Row> rows;
  rows.push_back(
      {"GetFileLabels", Best([&] { Check(db.GetFileLabels(&labels), "listing"); }), shell(listing), 1.1});
  // A hundred calls are set against one script of a hundred statements, so the shell's start-up
  // occurs, and is taken off, once per script.
  rows.push_back({"GetLabelOfFileIds x100", Best([&] {
                    std::vector<int32_t> ids;
                    for (int k = 0; k < kLabelQueries; ++k) {
                      Check(db.GetLabelOfFileIds(1 + k * 7 % kUserLabels, "", 0, &ids), "label files");
                    }
                  }),
                  shell(labelFiles), 1.5});
  rows.push_back({"SearchFiles x20", Best([&] {
                    std::vector<int32_t> ids;
                    for (int k = 0; k < kSearches; ++k) {
                      Check(db.SearchFiles("2016-01-01", "2018-12-31 23:59:59", SearchLabels(k), &ids), "search");
                    }
                  }),
                  shell(search), 1.5});
  std::printf("%-8s %-24s %10s %10s %7s\n", "files", "operation", "ours ms", "shell ms", "ratio");
  for (const Row& r : rows) {
    std::printf("%-8d %-24s %10.1f %10.1f %7.2f", files, r.name, r.ours * 1e3, r.shell * 1e3, r.ours / r.shell);
    if (r.ours / r.shell > r.target) std::printf("  (above %.1f)", r.target);
    std::printf("\n");
  }
  // The names must match those given to writeScript above.
  for (const char* f : {"baseline", "listing", "labelfiles", "search"}) std::filesystem::remove(dir + "/" + f + ".sql");
  std::filesystem::remove(path);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  if (!benchutil::EnoughFreeSpace(dir, 200, 512)) return 1;
  vlog::InstallFilters({});  // the catalogue's debug records would swamp the output

  // The bench key reaches VelmoraDB through a key file of its own folder.
  std::string work = benchutil::MakeKeyedWorkDir(dir, "catalogue_bench", kBenchKey);

  std::vector<Row> small = RunOne(work, 10000);
  // Both runs return their rows in the same order, which lets the growth loop pair them by index.
  std::vector<Row> large = RunOne(work, 100000);
  std::printf("\ngrowth from 10,000 to 100,000 files (10x the files):\n");
  for (size_t i = 0; i < small.size(); ++i) {
    // How many times longer the larger catalogue took: 12 ms growing to 96 ms prints as x8.0. Only
    // the listing is held to the shell's growth.
    const double ours = large[i].ours / small[i].ours, shell = large[i].shell / small[i].shell;
    std::printf("  %-24s ours x%.1f   shell x%.1f%s\n", small[i].name, ours, shell,
                std::string(small[i].name) == "GetFileLabels" && ours > shell ? "  (steeper than the shell's)" : "");
  }
  std::filesystem::remove_all(work);
  return 0;
}
