// Times adding files (InsertFileInfo), the digest lookup (IsFileInfoExist)
// and the full file listing (GetFileInfos) on catalogues of 10,000 and
// 100,000 files, each beside the same statements run by the `sqlcipher` shell
// on the same file, and prints rates, times and the ratio ours / shell
// (target: at most 1.5; the listing at most 1.1).
//
//   catalogue_files_bench [folder, default /tmp]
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

// The catalogue, the fill, the shell's preamble and the key file made in main share this key; a
// different one in any of them would leave the encrypted file unreadable there.
const char kBenchKey[] = "F11E5BE4F11E5BE4F11E5BE4F11E5BE4F11E5BE4F11E5BE4F11E5BE4F11E5BE4";
// Also the number of insert scripts written, one per repeat, so that each repeat has rows of its
// own.
const int kRepeats = 3;
const int kInserts = 300;   // InsertFileInfo calls per measurement (one transaction each)
const int kLookups = 2000;  // IsFileInfoExist calls per measurement

using benchutil::BeginFill;
using benchutil::Check;
using benchutil::Now;
using benchutil::Quote;

// The shell stops at the first failing statement here (-bail).
double ShellSeconds(const std::string& db, const std::string& script) {
  return benchutil::ShellSeconds(db, script, {"-bail"});
}

std::string Preamble() { return benchutil::ShellPreamble(kBenchKey); }

// One tag character and 31 hex digits make the 32 characters of a digest: tag '0' with 255 ends in
// 00FF. The tag keeps three families apart: '0' for the files of Populate, 'S' for the shell's
// inserts and 'O' for ours. S and O are not hex digits, so these cannot equal a digest of the
// first family.
std::string Digest(char tag, int i) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%c%031X", tag, i);
  return buf;
}

// `files` media files under one root path, each with its detail and link,
// created over six years.
void Populate(const std::string& path, int files) {
  std::unique_ptr<sql::DB> db;
  std::unique_ptr<sql::Tx> tx = BeginFill(path, kBenchKey, &db);
  std::unique_ptr<sql::Stmt> root, file, detail, link;
  Check(tx->Prepare("INSERT INTO FileLoadPath(ImportTime, RFilePath, RThumbnailPath) VALUES "
                    "('2020-01-01 00:00:00', '/srv/photos', '/srv/thumbs')",
                    &root),
        "prepare");
  // The media rows name RootPathId 1 outright, counting on this being the first root path, so it
  // goes in before them.
  Check(root->Exec({}), "root");
  Check(tx->Prepare("INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, ImportTime, CreateTime, "
                    "ModifyTime, FileSize, FileMD5, FilePath, ThumbnailPath) VALUES "
                    "(2,1,?,'2020-01-01 00:00:00',?,?,123456,?,?,?)",
                    &file),
        "prepare");
  Check(tx->Prepare("INSERT INTO FileDetail(FileId, CreateTime, ModifyTime) VALUES (?, "
                    "'20200101000000', '20200101000000')",
                    &detail),
        "prepare");
  Check(tx->Prepare("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", &link),
        "prepare");
  std::mt19937 rng(7);
  for (int i = 0; i < files; ++i) {
    // Day 0 to 2189 is spread over 2015 to 2020 by simple division, not by a real calendar. Day
    // 800 gives year 2015 + 2 = 2017, month 1 + 70 / 31 = 3 and day 1 + 800 % 28 = 17. The month
    // cannot pass 12, as 364 / 31 is 11, and the day stays within 28, so the date is valid.
    int day = static_cast<int>(rng() % (6 * 365));
    char when[32];
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", 2015 + day / 365,
                  1 + day % 365 / 31 % 12, 1 + day % 28, static_cast<int>(rng() % 24),
                  static_cast<int>(rng() % 60), static_cast<int>(rng() % 60));
    std::string name = "IMG_" + std::to_string(i) + ".jpg";
    // Built from the file's number alone, which lets LookupDigests name existing files without
    // reading the catalogue.
    std::string md5 = Digest('0', i);
    sql::ExecResult res;
    Check(file->Exec({name, when, when, md5, "/" + std::to_string(day / 365) + "/" + name,
                      "/" + std::to_string(day / 365) + "/" + md5 + ".png"},
                     &res),
          "file");
    // Kept aside because the detail's insert overwrites res; the link below then reads the
    // detail's id from res and the file's id from here.
    int64_t fileId = res.last_insert_id;
    Check(detail->Exec({fileId}, &res), "detail");
    Check(link->Exec({fileId, res.last_insert_id}), "link");
  }
  // Releases the statements before the commit ends the transaction they were prepared on.
  root.reset();
  file.reset();
  detail.reset();
  link.reset();
  Check(tx->Commit(), "commit");
}

// The four statements of InsertFileInfo with a label, one transaction per file.
std::string InsertScript(char tag, int from, int count) {
  std::string s = Preamble();
  for (int i = from; i < from + count; ++i) {
    std::string name = Quote("new_" + std::to_string(i) + ".jpg");
    // Each file commits by itself, so the shell pays for a commit per file as InsertFileInfo does.
    // The statements are chained by last_insert_rowid(): it is the media row's id for the detail,
    // then the detail's id for the link. The link's own insert moves it on again, so the label
    // statement finds the detail as the highest FileDetailId instead.
    s += "BEGIN IMMEDIATE;\n"
         "INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, FileSource, ImportTime, CreateTime, "
         "ModifyTime, FileState, FileSize, FileMD5, FilePath, Isinvalid, Lat, Long, CrtlLevel, "
         "ThumbnailPath, Sketch, FileDetail) VALUES (2,1," +
         name + ",0,'2024-01-01 00:00:00','2024-01-01 00:00:00','2024-01-01 00:00:00',0,123456," +
         Quote(Digest(tag, i)) + ",'/new/x.jpg',0,0,0,0,'/new/x.png','','');\n" +
         "INSERT INTO FileDetail(FileId,CreateTime, ModifyTime, Title, Sketch, FileDetail) VALUES "
         "(last_insert_rowid(),'20240101000000','20240101000000','','','');\n"
         "INSERT INTO File2FileDetail(FileId, FileDetailId) SELECT FileId, FileDetailId FROM "
         "FileDetail WHERE FileDetailId=last_insert_rowid();\n"
         "INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) SELECT 200000001, FileId, "
         "FileDetailId FROM FileDetail WHERE FileDetailId=(SELECT MAX(FileDetailId) FROM FileDetail);\n"
         "COMMIT;\n";
  }
  return s;
}

std::vector<std::string> LookupDigests(int files) {
  std::mt19937 rng(11);
  std::vector<std::string> out;
  // Numbers from 0 to files - 1, so each digest belongs to a file that Populate wrote; the same
  // one may be drawn twice. The shell's script and our calls are given this one list.
  for (int i = 0; i < kLookups; ++i) out.push_back(Digest('0', static_cast<int>(rng() % files)));
  return out;
}

std::string LookupScript(const std::vector<std::string>& digests) {
  std::string s = Preamble();
  for (const std::string& d : digests) s += "SELECT * FROM MediaFile WHERE FileMD5=" + Quote(d) + ";\n";
  return s;
}

std::string ListingScript() {
  // The joins leave out a file that lacks a link, a detail or a known type, and would repeat one
  // with several details. Populate gives each file exactly one detail, so the listing has one row
  // per file.
  return Preamble() +
         "SELECT A.*,C.FileDetailId,C.Title,C.Sketch AS SketchEx,C.FileDetail AS FileDetailEx,"
         "D.FileAttr,D.FileType FROM MediaFile A, File2FileDetail B, FileDetail C , FileType D "
         "WHERE A.FileId=B.FileId AND B.FileDetailId = C.FileDetailId AND D.FileTypeId=A.FileTypeId "
         "ORDER BY A.CreateTime;\n";
}

// Here the callable is given the number of the repeat, starting at 0. The reads ignore it; the
// inserts use it to pick their range of files or their script.
template <typename F>
double Best(F f) {
  return benchutil::Best(kRepeats, f);
}

struct Row {
  std::string name;
  double ours;   // seconds
  double shell;  // seconds
  int calls;     // calls per measurement (rates are calls / seconds)
};

std::vector<Row> RunOne(const std::string& dir, int files) {
  std::string path = dir + "/files_" + std::to_string(files) + ".dat";
  std::filesystem::remove(path);
  Check(datalayer::CreateCatalogue(path, kBenchKey), "create");
  double start = Now();
  Populate(path, files);
  std::printf("built %d files in %.1f s\n", files, Now() - start);

  datalayer::VelmoraDB db;
  // The key is looked for under this folder, so it must be set before Init opens the catalogue.
  db.SetKeyBase(dir);
  Check(db.Init(path), "init");
  std::vector<datalayer::FileInfo> all;
  Check(db.GetFileInfos(&all), "warm-up");
  // Stops before anything is timed if the listing and the fill disagree, since times for a
  // different number of rows could not be compared.
  if (static_cast<int>(all.size()) != files) {
    std::fprintf(stderr, "listing has %zu files, expected %d\n", all.size(), files);
    std::exit(1);
  }

  auto writeScript = [&](const std::string& name, const std::string& body) {
    return benchutil::WriteScript(dir, name, body);
  };
  std::string base = writeScript("baseline", Preamble() + "SELECT COUNT(*) FROM FileType;\n");
  std::vector<std::string> inserts;
  // Repeat r takes the numbers from r * 300: 0 to 299, 300 to 599, then 600 to 899. No repeat
  // writes a digest that an earlier one has already put in.
  for (int r = 0; r < kRepeats; ++r) {
    inserts.push_back(
        writeScript("insert" + std::to_string(r), InsertScript('S', r * kInserts, kInserts)));
  }
  std::vector<std::string> digests = LookupDigests(files);
  std::string lookup = writeScript("lookup", LookupScript(digests));
  std::string listing = writeScript("listing", ListingScript());

  double shellStart = Best([&](int) { ShellSeconds(path, base); });
  // Takes off the start-up and keeps at least a microsecond, so that the ratio and the rates never
  // divide by zero or by a negative time.
  auto shellTime = [&](double took) { return std::max(1e-6, took - shellStart); };

  // The reads run first, on the catalogue of exactly `files` files.
  std::vector<Row> rows;
  rows.push_back({"IsFileInfoExist", Best([&](int) {
                    datalayer::FileInfo f;
                    bool found = false;
                    for (const std::string& d : digests) {
                      Check(db.IsFileInfoExist(d, &f, &found), "lookup");
                      // The digests all come from the fill, so a miss means a wrong answer, and
                      // its time must not be reported.
                      if (!found) Check(Error("digest not found"), "lookup");
                    }
                  }),
                  shellTime(Best([&](int) { ShellSeconds(path, lookup); })), kLookups});
  rows.push_back({"GetFileInfos", Best([&](int) { Check(db.GetFileInfos(&all), "listing"); }),
                  shellTime(Best([&](int) { ShellSeconds(path, listing); })), 1});

  // The inserts write the same rows as the shell's script.
  datalayer::MediaFileRecord added = benchutil::SamplePhoto("", "");
  // The same label id that InsertScript writes, so both sides also add a File2Label row.
  added.LabelId = 200000001;
  added.FilePath = "/new/x.jpg";
  added.ThumbnailPath = "/new/x.png";
  // The initialisers run left to right: our 900 inserts come first, then the shell adds its 900 on
  // top, starting from 10,900 files in the smaller catalogue.
  rows.push_back({"InsertFileInfo", Best([&](int r) {
                    for (int i = r * kInserts; i < (r + 1) * kInserts; ++i) {
                      int64_t id = 0;
                      added.FileName = "new_" + std::to_string(i) + ".jpg";
                      // The tag differs from the 'S' of the shell's script, so the two sides can
                      // use the same numbers without sharing digests.
                      added.FileMD5 = Digest('O', i);
                      Check(db.InsertFileInfo(added, &id), "insert");
                    }
                  }),
                  shellTime(Best([&](int r) { ShellSeconds(path, inserts[static_cast<size_t>(r)]); })),
                  kInserts});
  std::printf("%-8s %-16s %12s %12s %12s %12s %7s\n", "files", "operation", "ours ms", "shell ms",
              "ours /s", "shell /s", "ratio");
  for (const Row& r : rows) {
    double ratio = r.ours / r.shell;
    char oursRate[32] = "-", shellRate[32] = "-";  // no rate for the one listing
    if (r.calls > 1) {
      // Calls divided by seconds: 300 inserts in 0.6 s print as 500.
      std::snprintf(oursRate, sizeof oursRate, "%.0f", r.calls / r.ours);
      std::snprintf(shellRate, sizeof shellRate, "%.0f", r.calls / r.shell);
    }
    const double target = r.name == "GetFileInfos" ? 1.1 : 1.5;
    std::printf("%-8d %-16s %12.1f %12.1f %12s %12s %7.2f", files, r.name.c_str(), r.ours * 1e3,
                r.shell * 1e3, oursRate, shellRate, ratio);
    if (ratio > target) std::printf("  (above %.1f)", target);
    std::printf("\n");
  }
  std::printf("  (InsertFileInfo and IsFileInfoExist: %d and %d calls per measurement; "
              "GetFileInfos: one listing of %d files)\n",
              kInserts, kLookups, files);
  std::filesystem::remove(base);
  for (const std::string& p : inserts) std::filesystem::remove(p);
  std::filesystem::remove(lookup);
  std::filesystem::remove(listing);
  std::filesystem::remove(path);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = argc > 1 ? argv[1] : "/tmp";
  if (!benchutil::EnoughFreeSpace(dir, 150, 512)) return 1;
  vlog::InstallFilters({});  // the catalogue's debug records would swamp the output

  // The bench key reaches VelmoraDB through a key file of its own folder.
  std::string work = benchutil::MakeKeyedWorkDir(dir, "catalogue_files_bench", kBenchKey);

  // The two sizes run one after the other, and each removes its catalogue and scripts before
  // returning, so only one catalogue is on the disk at a time.
  std::vector<Row> small = RunOne(work, 10000);
  std::vector<Row> large = RunOne(work, 100000);
  std::printf("\ngrowth from 10,000 to 100,000 files (10x the files), time per call:\n");
  for (size_t i = 0; i < small.size(); ++i) {
    // Both sizes make the same number of calls, so the growth of the whole measurement is also the
    // growth per call. For GetFileInfos that one call lists ten times the files, so about x10 is
    // growth in step with the catalogue.
    std::printf("  %-16s ours x%.1f   shell x%.1f\n", small[i].name.c_str(),
                large[i].ours / small[i].ours, large[i].shell / small[i].shell);
  }
  // Takes the folder's key file along with whatever else is left in it.
  std::filesystem::remove_all(work);
  return 0;
}
