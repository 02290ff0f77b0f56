// Creating user and device labels. The next id of the range is recomputed
// from the table and the row inserted under DBLock held exclusively, so two
// creations never take one id. A range that is used up is an error.
#include <mutex>

#include "datalayer/database.h"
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
  if (!IsOpen) return notOpenError();
  label.CreateTime = LocalTimeText();
  label.ModifyTime = label.CreateTime;
  std::unique_lock<std::shared_mutex> lock(DBLock);
  Error err = getMaxFileLabelId();
  if (err) return err;
  if (MaxLabelId >= kUserLabelEnd) {
    LOG_ERROR("AddFileLabel,exec:user label ids are used up");
    return Error("user label ids are used up (99999999 reached)");
  }
  int64_t newId = MaxLabelId;
  err = execStmt("AddFileLabel", *DBHandle, kInsertLabel, labelRow(newId, label));
  if (err) return err;
  *id = newId;
  return Error();
}

Error VelmoraDB::AddDeviceLabel(FileLabel label, int64_t* id) {
  *id = 0;
  if (!IsOpen) return notOpenError();
  std::unique_lock<std::shared_mutex> lock(DBLock);
  Error err = getMaxFileLabelIdForDeviceUpload();
  if (err) return err;
  if (MaxLabelIdForDevice >= kDeviceLabelEnd) {
    LOG_ERROR("AddDeviceLabel,exec:device label ids are used up");
    return Error("device label ids are used up (200009999 reached)");
  }
  int64_t newId = MaxLabelIdForDevice;
  err = execStmt("AddDeviceLabel", *DBHandle, kInsertLabel, labelRow(newId, label));
  if (err) return err;
  *id = newId;
  return Error();
}

}  // namespace datalayer
