// File type and label methods.
#include "app/Core.h"
#include "catalogue/Catalogue.h"
#include "datalayer/database.h"
#include "thriftservice/RecordCopy.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace thriftservice {

// Lists file types and labels, finds the files of a label and changes labels. The listings copy
// catalogue records into maps keyed by the record's id, while changes go to the database once
// refusedWhileBusy has let them through. During an import the label listing holds one placeholder
// and the file search is empty, so the client still gets a normal reply. LabelMap makes no busy
// check of its own; GetFileLabels does that before it calls it.
Error ThriftServiceImpl::GetFileTypes(std::optional<std::map<int32_t, RPCService::FileType>>* ret) {
  // Answered in full also while an import runs; a catalogue that did not open
  // has an empty table.
  std::map<int32_t, RPCService::FileType> types;
  for (const auto& [id, t] : database->GetFileTypes()) {
    RPCService::FileType r = ToRpc(t);
    // The key is the id in the converted record; the key of the catalogue's own table is not used.
    types[r.FileTypeId] = std::move(r);
  }
  *ret = std::move(types);
  return Error();
}

Error ThriftServiceImpl::GetFileLabels(std::optional<std::map<int32_t, RPCService::FileLabel>>* ret) {
  std::map<int32_t, RPCService::FileLabel> labels;
  if (busy()) {
    // The client gets a map with the one key 0, whose label has nothing but its name set.
    RPCService::FileLabel placeholder;
    placeholder.LabelName = kImportingLabelName;
    labels[0] = std::move(placeholder);
    *ret = std::move(labels);
    return Error();
  }
  if (Error err = LabelMap(core_->labels(), &labels)) return err;
  *ret = std::move(labels);
  return Error();
}

// Adds to out without clearing it, so a caller who wants just this listing passes an empty map. If
// the listing fails, nothing has been added.
Error LabelMap(app::Labels& labels, std::map<int32_t, RPCService::FileLabel>* out) {
  std::vector<datalayer::FileLabel> all;
  if (Error err = labels.Listing(&all)) return err;
  for (const datalayer::FileLabel& l : all) {
    RPCService::FileLabel r = ToRpc(l);
    (*out)[r.FileLabelId] = std::move(r);  // a repeated id replaces the earlier label
  }
  return Error();
}

Error ThriftServiceImpl::GetLabelOfFileIds(int32_t labelId, int32_t parentLabelId,
                                           const std::string& labelName, int32_t labelType,
                                           std::optional<std::vector<int32_t>>* ret) {
  std::vector<int32_t> ids;
  if (busy()) {
    *ret = std::move(ids);
    return Error();
  }
  // Month labels are looked up with their parent's id as well; for the other types parentLabelId
  // is ignored.
  Error err = labelType == datalayer::kLabelTypeMonth
                  ? database->GetVirtualLabelOfFileIds(labelId, labelName, labelType, parentLabelId, &ids)
                  : database->GetLabelOfFileIds(labelId, labelName, labelType, &ids);
  if (err) return err;
  *ret = std::move(ids);
  return Error();
}

Error ThriftServiceImpl::AddFileLabel(const RPCService::FileLabel& fileLabel, ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  datalayer::FileLabel label = FromRpc(fileLabel);
  int64_t id = 0;
  if (Error err = database->AddFileLabel(label, &id)) return err;
  RPCService::Result_ r = MakeResult(RPCService::kResultOk);
  // The id given by the catalogue goes back to the client in the result, cut to 32 bits.
  r.ID = Narrow(id);
  *ret = r;
  return Error();
}

Error ThriftServiceImpl::UpateFileLabel(const RPCService::FileLabel& fileLabel, ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  // The RPC record has no LabelUUID: the stored one is kept, so a device
  // label changed here is still found by its device.
  if (Error err = database->UpdateFileLabelKeepUUID(FromRpc(fileLabel))) return err;
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

Error ThriftServiceImpl::DeleteFileLabel(int32_t labelId, ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  if (Error err = database->DeleteFileLabel(labelId)) return err;
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

}  // namespace thriftservice
