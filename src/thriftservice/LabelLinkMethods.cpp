// Label link methods.
#include "datalayer/database.h"
#include "thriftservice/RecordCopy.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace thriftservice {

// Reads and changes the links between files and labels. While the service is busy the two reading
// methods answer an empty list without an error, and the three changing ones leave through
// refusedWhileBusy. A catalogue error is returned before a list or an Ok result is written to ret.
Error ThriftServiceImpl::GetFileOfLabels(int32_t fileId,
                                         std::optional<std::vector<RPCService::FileLabel>>* ret) {
  std::vector<RPCService::FileLabel> labels;
  if (!busy()) {
    std::vector<datalayer::FileLabel> linked;
    if (Error err = database->GetFileOfLabels(fileId, &linked)) return err;
    for (const datalayer::FileLabel& l : linked) {
      // ToRpc fills the record as for a full listing, so what should not travel is emptied
      // afterwards; a further display field would need its own line below.
      RPCService::FileLabel r = ToRpc(l);
      // Only the stored columns travel: no icons, counts or date range.
      r.SmallIcon.clear();
      r.LargeIcon.clear();
      r.BeginDate.clear();
      r.EndDate.clear();
      labels.push_back(std::move(r));
    }
  }
  *ret = std::move(labels);
  return Error();
}

Error ThriftServiceImpl::GetFileOfLabelIds(int32_t fileId, std::optional<std::vector<int32_t>>* ret) {
  std::vector<int32_t> ids;
  if (!busy()) {
    // The catalogue call fills 32-bit ids itself, so no record is converted here.
    if (Error err = database->GetFileOfLabelIds(fileId, &ids)) return err;
  }
  *ret = std::move(ids);
  return Error();
}

Error ThriftServiceImpl::SaveFileLabelRelates(int32_t fileId, int32_t fileDetailId,
                                              const std::optional<std::vector<int32_t>>& fileLableIds,
                                              ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  // Every link in one transaction; labels already linked are skipped, and
  // an absent or empty list writes nothing.
  if (fileLableIds && !fileLableIds->empty()) {
    // The catalogue takes 64-bit ids; the constructor widens each one, which loses nothing.
    std::vector<int64_t> ids(fileLableIds->begin(), fileLableIds->end());
    if (Error err = database->SaveFileLabelRelates(fileId, fileDetailId, ids)) return err;
  }
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

Error ThriftServiceImpl::SaveFileLabelRelate(int32_t fileId, int32_t fileDetailId, int32_t fileLableId,
                                             ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  // There is no empty case as in the list method, so each call that is not refused reaches the
  // database.
  if (Error err = database->SaveFileLabelRelate(fileId, fileDetailId, fileLableId)) return err;
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

Error ThriftServiceImpl::DeleteFileLabelRelate(int32_t fileId, int32_t fileDetailId, int32_t fileLableId,
                                               ResultOut* ret) {
  if (refusedWhileBusy(ret)) return Error();
  // Whether the link existed is not told to the client: without a catalogue error the answer is
  // Ok.
  if (Error err = database->DeleteFileLabelRelate(fileId, fileDetailId, fileLableId)) return err;
  *ret = MakeResult(RPCService::kResultOk);
  return Error();
}

}  // namespace thriftservice
