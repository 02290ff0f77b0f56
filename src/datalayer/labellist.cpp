// The label listing: every stored label with its counts, date ranges and first
// file, then the generated month labels of unlabelled files and of each device
// label. Reads the file only; takes no lock.
#include "datalayer/database.h"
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
  if (!IsOpen) return notOpenError();
  LOG_DEBUG("GetFileLabels() begin");

  std::vector<FileLabel> labels;
  Error err = queryRows(
      "", *DBHandle,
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
      (void)getLabelCounts(&l.LabelCount);
      (void)getFileCounts(&l.FileCount);
    } else {
      getLabelOfFileCounts(l.FileLabelId, l.LabelType, &l.FileCount, &l.BeginDate, &l.EndDate);
      if (l.FileCount > 0) {
        // A failed lookup is logged there and leaves FirstFileId 0.
        (void)GetLabelOfFirstFileId(l.FileLabelId, l.LabelName, l.LabelType, &l.FirstFileId);
      }
    }
    if (l.FFileLabel == kDeviceParentId) devices.push_back(l.FileLabelId);
  }

  auto readMonths = [this](const char* text, const sql::Args& args, std::vector<MonthRow>* rows) {
    std::unique_ptr<sql::Stmt> stmt;
    Error e = prepare("GetFileLabels", *DBHandle, text, &stmt);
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
  int64_t next = kUnlabelledParentId + 1;
  for (const MonthRow& row : months) {
    FileLabel l = monthLabel(next++, kUnlabelledParentId, row);
    if (l.FileCount > 0) {
      // A failed lookup is logged there and leaves FirstFileId 0.
      (void)GetVirtualLabelOfFirstFileId(l.FileLabelId, l.LabelName, kLabelTypeMonth,
                                         kUnlabelledParentId, &l.FirstFileId);
    }
    labels.push_back(std::move(l));
  }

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
    for (const MonthRow& row : months) {
      FileLabel l = monthLabel(nextDevice++, device, row);
      if (l.FileCount > 0) {
        // A failed lookup is logged there and leaves FirstFileId 0.
        (void)GetVirtualLabelOfFirstFileId(l.FileLabelId, l.LabelName, kLabelTypeMonth, device,
                                           &l.FirstFileId);
      }
      labels.push_back(std::move(l));
    }
  }

  LOG_DEBUG("GetFileLabels() end");
  *out = std::move(labels);
  return Error();
}

}  // namespace datalayer
