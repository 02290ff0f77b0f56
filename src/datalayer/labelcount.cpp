// The counting operations behind the label listing and the label cache.
// They read the file only and take no lock.
#include "datalayer/database.h"
#include "datalayer/statements.h"

namespace datalayer {

// Picks one of four statements, testing the id of the unlabelled group first, then the device
// type, then the recycle bin's id, so the order of the tests matters when more than one would
// match. A failure is not returned: the caller sees a count of 0 and two empty dates.
void VelmoraDB::getLabelOfFileCounts(const SqlView& v, int64_t id, int64_t type, int64_t* count,
                                     std::string* begin, std::string* end) {
  *count = 0;
  begin->clear();
  end->clear();
  const char* text;
  sql::Args args;
  // A file counts here as soon as one of its details has no label link, even if another of its
  // details has one.
  if (id == kUnlabelledParentId) {
    text =
        "SELECT COUNT(*) AS FileCount ,STRFTIME('%Y-%m-%d',MIN(CreateTime)) AS MinDate, "
        "STRFTIME('%Y-%m-%d',MAX(CreateTime)) AS MaxDate FROM MediaFile A WHERE A.FileState!=2 AND "
        "A.FileId IN  (SELECT FileId FROM File2FileDetail WHERE FileDetailId NOT IN (SELECT "
        "FileDetailId FROM File2Label)) ";
  } else if (type == kLabelTypeDevice) {
    // Device labels are matched through the FileId of the link, while the last branch matches
    // through its FileDetailId.
    text =
        "SELECT COUNT(*) AS FileCount, STRFTIME('%Y-%m-%d',MIN(CreateTime)) AS MinDate, "
        "STRFTIME('%Y-%m-%d',MAX(CreateTime)) AS MaxDate FROM MediaFile A WHERE  A.FileState!=2 AND "
        "A.FileId IN (SELECT FileId FROM File2FileDetail WHERE  FileId IN (SELECT FileId FROM "
        "File2Label WHERE FileLabelId = ?)) ";
    args.push_back(id);
  } else if (id == kRecycleBinId) {
    text =
        "SELECT COUNT(*) AS FileCount,STRFTIME('%Y-%m-%d',MIN(CreateTime)) AS MinDate, "
        "STRFTIME('%Y-%m-%d',MAX(CreateTime)) FROM MediaFile WHERE FileState=2 ";
  } else {
    text =
        "SELECT COUNT(*) AS FileCount,STRFTIME('%Y-%m-%d',MIN(CreateTime)) AS MinDate, "
        "STRFTIME('%Y-%m-%d',MAX(CreateTime)) AS MaxDate FROM MediaFile WHERE FileState!=2 AND "
        "FileId IN  (SELECT FileId FROM File2FileDetail WHERE FileDetailId IN (SELECT FileDetailId "
        "FROM File2Label WHERE FileLabelId=?))";
    args.push_back(id);
  }
  // Results are gathered in locals, so a statement that fails midway leaves the cleared outputs as
  // they are.
  int64_t n = 0;
  std::string b, e;
  bool first = true;
  Error err = queryRows("getLabelOfFileCounts", v.db(), text, args, [&](const sql::Stmt& r) {
    if (!first) return;
    first = false;
    n = r.Int(0);
    b = r.Text(1);
    e = r.Text(2);
  });
  if (err) return;  // logged; the label shows no files
  *count = n;
  *begin = b;
  *end = e;
}

// Counts labels with ids below kUserLabelEnd; that id itself and those above it, device labels
// included, are left out.
Error VelmoraDB::getLabelCounts(const SqlView& v, int64_t* n) {
  *n = 0;
  int64_t count = 0;
  Error err = queryRows("getLabelCounts", v.db(), "SELECT COUNT(*) FROM FileLabel WHERE FileLabelId<?",
                        {kUserLabelEnd}, [&](const sql::Stmt& r) { count = r.Int(0); });
  if (err) return err;
  *n = count;
  return Error();
}

// Files in the recycle bin (FileState 2) are not counted.
Error VelmoraDB::getFileCounts(const SqlView& v, int64_t* n) {
  *n = 0;
  int64_t count = 0;
  Error err = queryRows("getFileCounts", v.db(), "SELECT COUNT(*) FROM MediaFile WHERE FileState!=2",
                        {}, [&](const sql::Stmt& r) { count = r.Int(0); });
  if (err) return err;
  *n = count;
  return Error();
}

}  // namespace datalayer
