// The label listing: every stored label with its counts, date ranges and first
// file, then the generated month labels of unlabelled files and of each device
// label. Reads the file only; takes no lock.
#include <map>

#include "datalayer/database.h"
#include "datalayer/statements.h"
#include "datalayer/labelrow.h"
#include "platform/log/Log.h"

namespace datalayer {

namespace {

const char kMonthDetail[] = "虚拟标签,系统生成,不可更改";

// One row of a month grouping.
struct MonthRow {
  std::string month;
  int64_t count = 0;
  std::string begin;
  std::string end;
};

// The first file of every month of one parent in one statement: for each
// month name, the file that GetVirtualLabelOfFirstFileId finds for that month
// (the same files, and among them the one with the least CreateTime). One
// statement instead of one per month spares a pass over the links per month.
// False when the statement fails; nothing is logged, since the caller then
// looks each month up alone and that lookup logs its own failure.
bool firstFilesOfMonths(sql::DB& db, bool deviceMonths, int64_t parent,
                        std::map<std::string, int64_t>* out) {
  const char* text =
      deviceMonths
          ? "SELECT STRFTIME('%Y-%m',CreateTime) AS VFileLabel, FileId, MIN(CreateTime) FROM MediaFile "
            "WHERE FileState!=2 AND FileId IN (SELECT FileId FROM File2FileDetail WHERE FileDetailId IN "
            "(SELECT  FileDetailId FROM File2Label WHERE FileLabelId=?)) GROUP BY VFileLabel"
          : "SELECT STRFTIME('%Y-%m',CreateTime) AS VFileLabel, FileId, MIN(CreateTime) FROM MediaFile "
            "WHERE FileState!=2 AND FileId IN  (SELECT FileId FROM File2FileDetail WHERE FileDetailId NOT "
            "IN (SELECT FileDetailId FROM File2Label) UNION SELECT FileId FROM File2FileDetail WHERE "
            "FileDetailId IN (SELECT FileDetailId FROM File2Label WHERE FileLabelId=?)) GROUP BY "
            "VFileLabel";
  std::unique_ptr<sql::Stmt> stmt;
  if (db.Prepare(text, &stmt) || stmt->Query({parent})) return false;
  while (stmt->Next()) {
    // A file without a month is the first file of no month label: the
    // lookup compares months with the label's name, and no name is null.
    if (stmt->IsNull(0)) continue;
    out->emplace(std::string(stmt->TextView(0)), stmt->Int(1));
  }
  return !stmt->err();
}

FileLabel monthLabel(int64_t id, int64_t parent, const MonthRow& row) {
  FileLabel l;
  l.FileLabelId = id;
  l.FFileLabel = parent;
  l.LabelLevel = 2;
  l.CreateMode = 0;
  l.LabelAttr = 2;
  l.LabelType = kLabelTypeMonth;
  l.IsCanDel = 0;
  l.LabelName = row.month;
  l.LabelDetail = kMonthDetail;
  l.FileCount = row.count;
  l.BeginDate = row.begin;
  l.EndDate = row.end;
  return l;
}

}  // namespace

Error VelmoraDB::GetFileLabels(std::vector<FileLabel>* out) {
  out->clear();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    LOG_DEBUG("GetFileLabels() begin");

    std::vector<FileLabel> labels;
    Error err = queryRows(
        "", v.db(),
        "SELECT FileLabelId, FFileLabel, LabelLevel, CreateMode, CreateTime, ModifyTime, LabelAttr, "
        "LabelType, IsCanDel, LabelName,  LabelUUID, LabelDetail, SmallIcon, LargeIcon FROM FileLabel "
        "ORDER BY FileLabelId,FFileLabel",
        {}, [&labels](const sql::Stmt& r) {
          FileLabel l;
          readLabelHead(r, &l);
          l.LabelName = r.Text(9);
          l.LabelUUID = r.Text(10);
          l.LabelDetail = r.Text(11);
          l.SmallIcon = r.Text(12);
          l.LargeIcon = r.Text(13);
          labels.push_back(std::move(l));
        });
    if (err) return err;

    // Counts are taken after the label rows are closed, so that no read stays
    // open while the next statement waits for a writer.
    std::vector<int64_t> devices;
    for (FileLabel& l : labels) {
      if (l.FileLabelId == kRootLabelId) {
        // A failed count is logged there and stays 0; the listing goes on.
        (void)getLabelCounts(v, &l.LabelCount);
        (void)getFileCounts(v, &l.FileCount);
      } else {
        getLabelOfFileCounts(v, l.FileLabelId, l.LabelType, &l.FileCount, &l.BeginDate, &l.EndDate);
        if (l.FileCount > 0) {
          // A failed lookup is logged there and leaves FirstFileId 0.
          (void)GetLabelOfFirstFileId(l.FileLabelId, l.LabelName, l.LabelType, &l.FirstFileId);
        }
      }
      if (l.FFileLabel == kDeviceParentId) devices.push_back(l.FileLabelId);
    }

    auto readMonths = [&v](const char* text, const sql::Args& args, std::vector<MonthRow>* rows) {
      std::unique_ptr<sql::Stmt> stmt;
      Error e = prepare("GetFileLabels", v.db(), text, &stmt);
      if (e) return e;
      return readRows("", *stmt, args, [rows](const sql::Stmt& r) {
        MonthRow m;
        m.month = r.Text(0);
        m.count = r.Int(1);
        m.begin = r.Text(2);
        m.end = r.Text(3);
        rows->push_back(std::move(m));
      });
    };

    // Appends one month label per row, numbered from `next`, with its first
    // file; returns the number after the last one. The first files come from
    // one statement per parent, of the kind the per-month lookup would pick by
    // the label's id; if that statement fails, each month is looked up alone.
    auto appendMonths = [this, &v](const std::vector<MonthRow>& rows, int64_t next, int64_t parent,
                               std::vector<FileLabel>* out) {
      std::map<std::string, int64_t> firsts[2];  // [1]: the device months' statement
      int state[2] = {0, 0};                      // 0 not read yet, 1 read, -1 failed
      for (const MonthRow& row : rows) {
        FileLabel l = monthLabel(next++, parent, row);
        if (l.FileCount > 0) {
          const int kind = l.FileLabelId >= kDeviceParentId ? 1 : 0;
          if (state[kind] == 0) {
            state[kind] = firstFilesOfMonths(v.db(), kind == 1, parent, &firsts[kind]) ? 1 : -1;
          }
          if (state[kind] > 0) {
            auto it = firsts[kind].find(l.LabelName);
            if (it != firsts[kind].end()) l.FirstFileId = it->second;
          } else {
            // A failed lookup is logged there and leaves FirstFileId 0.
            (void)GetVirtualLabelOfFirstFileId(l.FileLabelId, l.LabelName, kLabelTypeMonth, parent,
                                               &l.FirstFileId);
          }
        }
        out->push_back(std::move(l));
      }
      return next;
    };

    // Months of unlabelled files.
    std::vector<MonthRow> months;
    err = readMonths(
        "SELECT STRFTIME('%Y-%m',A.CreateTime) AS VFileLabel, COUNT(*) AS FileCount "
        ",STRFTIME('%Y-%m-%d',MIN(CreateTime)) AS MinDate, STRFTIME('%Y-%m-%d',MAX(CreateTime)) AS "
        "MaxDate FROM MediaFile A WHERE A.FileState!=2 AND A.FileId IN  (SELECT FileId FROM "
        "File2FileDetail WHERE FileDetailId NOT IN (SELECT FileDetailId FROM File2Label))  GROUP BY "
        "VFileLabel  ORDER BY VFileLabel",
        {}, &months);
    if (err) return err;
    appendMonths(months, kUnlabelledParentId + 1, kUnlabelledParentId, &labels);

    // Months of each device label; one sequence for all devices.
    int64_t nextDevice = kFirstDeviceMonthId;
    for (int64_t device : devices) {
      months.clear();
      err = readMonths(
          "SELECT STRFTIME('%Y-%m',A.CreateTime) AS VFileLabel, COUNT(*) AS FileCount, "
          "STRFTIME('%Y-%m-%d',MIN(CreateTime)) AS MinDate, STRFTIME('%Y-%m-%d',MAX(CreateTime)) AS "
          "MaxDate FROM MediaFile A WHERE  A.FileState!=2 AND A.FileId IN (SELECT FileId FROM "
          "File2FileDetail WHERE  FileId IN (SELECT FileId FROM File2Label WHERE FileLabelId = ?)) GROUP "
          "BY VFileLabel  ORDER BY VFileLabel",
          {device}, &months);
      if (err) return err;
      nextDevice = appendMonths(months, nextDevice, device, &labels);
    }

    LOG_DEBUG("GetFileLabels() end");
    *out = std::move(labels);
    return Error();
  });
}

}  // namespace datalayer
