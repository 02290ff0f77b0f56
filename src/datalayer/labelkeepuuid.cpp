// Changing a label from a record that carries no LabelUUID: the stored
// LabelUUID is kept, so a device label stays findable by its device.
#include "datalayer/database.h"
#include "datalayer/statements.h"

namespace datalayer {

Error VelmoraDB::UpdateFileLabelKeepUUID(FileLabel label) {
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    const char* op = "UpdateFileLabel";
    // One exclusive hold from the read of the stored LabelUUID to the cache
    // change, so no other change of the label slips in between.
    bool found = false;
    std::string uuid;
    Error err = queryRows(op, v.db(), "SELECT LabelUUID FROM FileLabel WHERE FileLabelId=?",
                          {label.FileLabelId}, [&](const sql::Stmt& r) {
                            if (found) return;
                            found = true;
                            uuid = r.Text(0);
                          });
    if (err) return err;
    if (!found) return Error();  // no stored label: nothing to change
    label.LabelUUID = uuid;
    err = execStmt(op, v.db(),
                   "UPDATE FileLabel SET FFileLabel=?, LabelLevel=?, CreateMode=?, ModifyTime=?, "
                   "LabelAttr=?, LabelType=?, LabelName=?, LabelUUID=?, LabelDetail=? WHERE FileLabelId=?",
                   {label.FFileLabel, label.LabelLevel, label.CreateMode, label.ModifyTime,
                    label.LabelAttr, label.LabelType, label.LabelName, label.LabelUUID,
                    label.LabelDetail, label.FileLabelId});
    if (err) return err;
    // The cache keeps what the row keeps: creation time, IsCanDel and icons.
    auto it = v->FileLabels.find(label.FileLabelId);
    if (it != v->FileLabels.end()) {
      FileLabel& c = it->second;
      c.FFileLabel = label.FFileLabel;
      c.LabelLevel = label.LabelLevel;
      c.CreateMode = label.CreateMode;
      c.ModifyTime = label.ModifyTime;
      c.LabelAttr = label.LabelAttr;
      c.LabelType = label.LabelType;
      c.LabelName = label.LabelName;
      c.LabelUUID = label.LabelUUID;
      c.LabelDetail = label.LabelDetail;
    }
    return Error();
  });
}

}  // namespace datalayer
