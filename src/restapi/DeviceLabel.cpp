// The device label: the catalogue label that groups one device's uploads.
#include "datalayer/database.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "restapi/HttpService.h"
#include "restapi/upload/UploadSteps.h"
#include "restapi/restapi.h"

namespace restapi {

namespace {
Error NotSetUp() { return Error("the device link is not set up"); }
}  // namespace

// Sets `found` to false before anything can fail, so a caller that gets an error never sees a
// match. A lookup that succeeds without a match is no error either: it shows as FileLabelId 0.
Error HttpService::IsLabelExist(const std::string& deviceName, const std::string& deviceUUID,
                                datalayer::FileLabel* label, bool* found) {
  *label = datalayer::FileLabel();
  *found = false;
  if (database == nullptr) return NotSetUp();
  Error err = database->GetFileLabelByNameAndUUID(deviceName, deviceUUID, label);
  *found = !err && label->FileLabelId != 0;
  return err;
}

Error HttpService::AddDeviceLabel(const std::string& deviceName, const std::string& deviceUUID, int64_t* id) {
  *id = 0;
  LOG_DEBUGF("AddDeviceLabel:%s", vlog::Quote(deviceName).c_str());
  if (database == nullptr) return NotSetUp();
  datalayer::FileLabel label;
  label.FileLabelId = 0;
  label.FFileLabel = 200000000;
  label.LabelLevel = 2;
  label.CreateMode = 2;
  label.CreateTime = datalayer::LocalTimeText();
  // Copied, not read again, so both times of a new label agree even if the clock ticks in between.
  label.ModifyTime = label.CreateTime;
  label.LabelAttr = 1;
  label.LabelType = 16;
  label.IsCanDel = 0;
  label.SmallIcon = " ";
  label.LargeIcon = " ";
  label.LabelName = deviceName;
  // ReadyDeviceLabel compares this field with the device's UUID to confirm a remembered label id,
  // so both must hold the same text.
  label.LabelUUID = deviceUUID;
  label.LabelDetail = "设备标签,系统生成,不可更改";
  return database->AddDeviceLabel(label, id);
}

// Leaves the device entry with a usable label id, or answers REST_LABELERR. An id that came with
// the entry is confirmed once by its LabelUUID; if that fails, or the id is 0, the label is looked
// up by name and UUID, and created when there is none. The caller holds clientInfosLock, as
// IsLabelExist and AddDeviceLabel require.
int64_t ReadyDeviceLabel(HttpService& link, HttpServiceAuth& device) {
  if (device.DeviceLabelId != 0 && !device.DeviceLabelChecked) {
    if (link.database == nullptr) return REST_LABELERR;
    datalayer::FileLabel label;
    bool found = false;
    if (Error err = link.database->GetFileLabelbyId(device.DeviceLabelId, &label, &found)) {
      LOG_ERRORF("查询设备标签出错:%s", err.message().c_str());
      return REST_LABELERR;
    }
    if (!found || label.LabelUUID != device.DeviceUUID) {
      LOG_WARNINGF("device label %lld of the upload mark is gone or belongs to another device; looking up %s",
                   static_cast<long long>(device.DeviceLabelId), vlog::Quote(device.DeviceUUID).c_str());
      // Zero sends the entry on to the lookup below instead of failing the request.
      device.DeviceLabelId = 0;
    } else {
      device.DeviceLabelChecked = true;
    }
  }
  // A nonzero id that gets here has been confirmed, just now or by an earlier call.
  if (device.DeviceLabelId != 0) return REST_SUCCESS;
  datalayer::FileLabel label;
  bool found = false;
  if (Error err = link.IsLabelExist(device.DeviceName, device.DeviceUUID, &label, &found)) {
    LOG_ERRORF("查询设备标签出错:%s", err.message().c_str());
    return REST_LABELERR;
  }
  if (found) {
    device.DeviceLabelId = label.FileLabelId;
  } else {
    int64_t id = 0;
    Error err = link.AddDeviceLabel(device.DeviceName, device.DeviceUUID, &id);
    if (err) {
      LOG_ERRORF("创建设备标签出错:%s", err.message().c_str());
      // The id stays 0, so the next call starts again with the lookup.
      device.DeviceLabelId = 0;
      return REST_LABELERR;
    }
    device.DeviceLabelId = id;
  }
  device.DeviceLabelChecked = true;
  return REST_SUCCESS;
}

void StoreLastUpload(HttpService& link, HttpServiceAuth& device, const std::string& addDate) {
  // Set before the catalogue write, so later requests on this entry see the new date whatever the
  // write's result.
  device.LastUploadFileTime = addDate;
  // The catalogue logs a failed write; the date in memory stands.
  (void)link.UpdateLastUploadFileTimeToDatabase({.FileLableId = device.DeviceLabelId,
                                                 .ClientUUID = device.DeviceUUID,
                                                 .AlbumName = device.DeviceUUID,
                                                 .LastFileTimestamp = addDate,
                                                 .UploadTimestamp = addDate});
}

}  // namespace restapi
