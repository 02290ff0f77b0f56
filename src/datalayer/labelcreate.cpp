// Creating user and device labels. The next id of the range is recomputed
// from the table and the row inserted under DBLock held exclusively, so two
// creations never take one id. A range that is used up is an error.
#include "datalayer/database.h"
#include "datalayer/statements.h"
#include "platform/log/Log.h"

namespace datalayer {

namespace {

const char kInsertLabel[] =
    "INSERT INTO FileLabel(FileLabelId, FFileLabel, LabelLevel, CreateMode,CreateTime, ModifyTime, "
    "LabelAttr, LabelType, IsCanDel, LabelName, LabelUUID, LabelDetail) VALUES "
    "(?,?,?,?,?,?,?,?,?,?,?,?)";

sql::Args labelRow(int64_t id, const FileLabel& l) {
  return {id,          l.FFileLabel, l.LabelLevel, l.CreateMode, l.CreateTime, l.ModifyTime,
          l.LabelAttr, l.LabelType,  1,            l.LabelName,  l.LabelUUID,  l.LabelDetail};
}

}  // namespace

Error VelmoraDB::AddFileLabel(FileLabel label, int64_t* id) {
  *id = 0;
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    label.CreateTime = LocalTimeText();
    label.ModifyTime = label.CreateTime;
    Error err = getMaxFileLabelId(v);
    if (err) return err;
    if (v->MaxLabelId >= kUserLabelEnd) {
      LOG_ERROR("AddFileLabel,exec:user label ids are used up");
      return Error("user label ids are used up (99999999 reached)");
    }
    int64_t newId = v->MaxLabelId;
    err = execStmt("AddFileLabel", v.db(), kInsertLabel, labelRow(newId, label));
    if (err) return err;
    *id = newId;
    return Error();
  });
}

Error VelmoraDB::AddDeviceLabel(FileLabel label, int64_t* id) {
  *id = 0;
  return whenOpen<WriteView>([&](const WriteView& v) -> Error {
    Error err = getMaxFileLabelIdForDeviceUpload(v);
    if (err) return err;
    if (v->MaxLabelIdForDevice >= kDeviceLabelEnd) {
      LOG_ERROR("AddDeviceLabel,exec:device label ids are used up");
      return Error("device label ids are used up (200009999 reached)");
    }
    int64_t newId = v->MaxLabelIdForDevice;
    err = execStmt("AddDeviceLabel", v.db(), kInsertLabel, labelRow(newId, label));
    if (err) return err;
    *id = newId;
    return Error();
  });
}

}  // namespace datalayer
