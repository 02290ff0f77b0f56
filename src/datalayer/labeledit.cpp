// Label lookup, update and delete, keeping the label cache in step.
#include "datalayer/database.h"
#include "datalayer/statements.h"
#include "datalayer/labelrow.h"

namespace datalayer {

// Finds a label by name and UUID together. No match is not an error: `out` is then a default
// FileLabel. LabelLevel, CreateMode and IsCanDel are not selected, so they keep their defaults
// even when a row is found.
Error VelmoraDB::GetFileLabelByNameAndUUID(const std::string& name, const std::string& uuid,
                                           FileLabel* out) {
  *out = FileLabel();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    FileLabel found;
    bool first = true;
    Error err = queryRows(
        "GetFileLabelByNameAndUUID", v.db(),
        "SELECT FileLabelId, FFileLabel, CreateTime, ModifyTime, LabelAttr, LabelType, LabelName, "
        "LabelUUID, LabelDetail FROM FileLabel WHERE LabelName=? AND LabelUUID=?",
        {name, uuid}, [&](const sql::Stmt& r) {
          // The statement has no ORDER BY or LIMIT, so if several rows match, the first one
          // delivered is kept and the rest are ignored.
          if (!first) return;
          first = false;
          found.FileLabelId = r.Int(0);
          found.FFileLabel = r.Int(1);
          found.CreateTime = r.Text(2);
          found.ModifyTime = r.Text(3);
          found.LabelAttr = r.Int(4);
          found.LabelType = r.Int(5);
          found.LabelName = r.Text(6);
          found.LabelUUID = r.Text(7);
          found.LabelDetail = r.Text(8);
        });
    if (err) return err;
    *out = std::move(found);
    return Error();
  });
}

// ModifyTime is stored as the caller gives it, whereas AddFileLabel sets the time itself.
// CreateTime and IsCanDel are not among the columns written.
Error VelmoraDB::UpdateFileLabel(FileLabel label) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    Error err = execStmt("UpdateFileLabel", v.db(),
                         "UPDATE FileLabel SET FFileLabel=?, LabelLevel=?, CreateMode=?, ModifyTime=?, "
                         "LabelAttr=?, LabelType=?, LabelName=?, LabelUUID=?,LabelDetail=? WHERE "
                         "FileLabelId=?",
                         {label.FFileLabel, label.LabelLevel, label.CreateMode, label.ModifyTime,
                          label.LabelAttr, label.LabelType, label.LabelName, label.LabelUUID,
                          label.LabelDetail, label.FileLabelId});
    if (err) return err;
    // The cache entry is replaced by the caller's whole label, not merged field by field, and only
    // after the statement has succeeded.
    v->FileLabels[label.FileLabelId] = label;
    return Error();
  });
}

// Removes the label's file links and then the label in one transaction, so no link is left
// pointing at a deleted label if the second statement fails.
Error VelmoraDB::DeleteFileLabel(int64_t id) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    const char* op = "DeleteFileLabel";
    std::unique_ptr<sql::Tx> tx;
    Error err = beginTransaction(op, v.db(), &tx);
    if (err) return err;
    err = execStmt(op, *tx, "DELETE FROM File2Label WHERE FileLabelId=?", {id});
    if (!err) err = execStmt(op, *tx, "DELETE FROM FileLabel WHERE FileLabelId=?", {id});
    // Called whether or not the deletes worked, since the transaction has to be ended either way.
    // `err` is passed by address and tested again afterwards, so the cache is touched only if
    // ending the transaction also went well.
    finishTransaction(op, tx.get(), &err);
    if (err) return err;
    v->FileLabels.erase(id);  // only once the rows are gone for good
    return Error();
  });
}

// The callback overwrites `last` for each row, so among labels of the same name the last one
// delivered wins. With no such label the id is 0 and no error is returned.
Error VelmoraDB::GetFileLabelbyName(const std::string& name, int64_t* id) {
  *id = 0;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    int64_t last = 0;
    Error err = queryRows("GetFileLabelbyName", v.db(),
                          "SELECT FileLabelId FROM FileLabel WHERE LabelName=?", {name},
                          [&last](const sql::Stmt& r) { last = r.Int(0); });
    if (err) return err;
    *id = last;
    return Error();
  });
}

namespace {

// Shared by GetFileLabelbyId and DeleteDeviceNameLabel. Both pass its rows to readStoredLabel, so
// a change to the columns or their order has to be matched there.
const char kLabelById[] =
    "SELECT FileLabelId, FFileLabel, LabelLevel, CreateMode, CreateTime, ModifyTime, LabelAttr, "
    "LabelType, IsCanDel, SmallIcon, LargeIcon, LabelName, LabelUUID, LabelDetail FROM FileLabel WHERE "
    "FileLabelId=?";

}  // namespace

// An unknown id is reported through `found`, not as an error, which lets the caller tell it from a
// failed read.
Error VelmoraDB::GetFileLabelbyId(int64_t id, FileLabel* out, bool* found) {
  *out = FileLabel();
  *found = false;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    FileLabel l;
    bool any = false;
    Error err = queryRows("GetFileLabelbyId", v.db(), kLabelById, {id}, [&](const sql::Stmt& r) {
      if (any) return;
      any = true;
      readStoredLabel(r, &l);
    });
    if (err) return err;
    *out = std::move(l);
    *found = any;
    return Error();
  });
}

// Deletes a device's label together with its upload timestamps and login records. Those two tables
// are keyed by ClientUUID, so the label row has to be read for its LabelUUID before it is deleted.
// An unknown id deletes nothing and succeeds.
Error VelmoraDB::DeleteDeviceNameLabel(int64_t id) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    const char* op = "DeleteDeviceNameLabel";
    std::unique_ptr<sql::Tx> tx;
    Error err = beginTransaction(op, v.db(), &tx);
    if (err) return err;
    // The lookup runs inside the transaction, on its connection.
    FileLabel label;
    bool found = false;
    err = queryRows("GetFileLabelbyId", *tx, kLabelById, {id}, [&](const sql::Stmt& r) {
      if (found) return;
      found = true;
      readStoredLabel(r, &label);
    });
    // Each delete runs only if the one before it succeeded; the first error skips the rest and
    // goes to finishTransaction.
    if (!err && found) {
      err = execStmt(op, *tx, "DELETE FROM FileLabel WHERE FileLabelId=?", {id});
      if (!err) {
        err = execStmt(op, *tx, "DELETE FROM LastUploadFileTimestamp WHERE ClientUUID=?", {label.LabelUUID});
      }
      if (!err) {
        err = execStmt(op, *tx, "DELETE FROM LocalClientLoginInfo WHERE ClientUUID=?", {label.LabelUUID});
      }
    }
    finishTransaction(op, tx.get(), &err);
    if (err) return err;
    if (found) v->FileLabels.erase(id);
    return Error();
  });
}

// Inserts a label under the id the caller chose, without working out a free one as AddFileLabel
// does. LabelLevel, CreateMode, IsCanDel and LabelUUID are not named in the statement, so they
// take the table's defaults.
Error VelmoraDB::InsertFileLableInfo(const NewLabelRow& label) {
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    // Read once, so that both times of the new row are equal.
    std::string now = LocalTimeText();
    return execStmt("InsertFileLableInfo", v.db(),
                    "INSERT INTO FileLabel(FileLabelId, FFileLabel, LabelAttr, LabelType, LabelName, "
                    "LabelDetail, CreateTime, ModifyTime) VALUES (?,?,?,?,?,?,?,?)",
                    {label.FileLabelId, label.FFileLabel, label.LabelAttr, label.LabelType, label.LabelName,
                     label.LabelDetail, now, now});
  });
}

}  // namespace datalayer
