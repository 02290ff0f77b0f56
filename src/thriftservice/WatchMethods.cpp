// GetWatchStatus, GetWatchChanges: the watched folders (localfile/folderwatch.h).
#include "app/Core.h"
#include "localfile/folderwatch.h"
#include "thriftservice/ThriftServiceImpl.h"

namespace thriftservice {

Error ThriftServiceImpl::GetWatchStatus(std::optional<RPCService::WatchStatus>* ret) {
  RPCService::WatchStatus out{};
  localfile::WatchStatus s;
  // The null test comes first because core_ is unset until UseCore; when either test fails, the
  // answer is still a filled-in record, not an error.
  if (core_ != nullptr && core_->watch().Status(&s)) {
    out.On = s.on ? 1 : 0;
    out.Folders = static_cast<int32_t>(s.folders);
    out.Watches = static_cast<int32_t>(s.watches);
    // Capped before the cast: 3,000,000,000 is answered as 2,147,483,647 instead of turning
    // negative.
    out.Bound = static_cast<int32_t>(std::min<int64_t>(s.bound, INT32_MAX));
    out.Pending = static_cast<int32_t>(s.pending);
    out.Waiting = s.waiting ? 1 : 0;
    out.Caught = static_cast<int32_t>(std::min<int64_t>(s.caught, INT32_MAX));
    // Every entry ends in a line break, the last included: "a" and "b" give "a\nb\n".
    for (const std::string& f : s.fallbacks) out.Fallbacks += f + "\n";
  }
  *ret = std::move(out);
  return Error();
}

Error ThriftServiceImpl::GetWatchChanges(std::optional<std::vector<RPCService::WatchChange>>* ret) {
  std::vector<RPCService::WatchChange> out;
  localfile::WatchStatus s;
  if (core_ != nullptr && core_->watch().Status(&s)) {
    // Filled by position, so this order must match the field order of the RPC record.
    for (const localfile::WatchChange& c : s.recent) out.push_back({c.path, c.what, c.when});
  }
  *ret = std::move(out);
  return Error();
}

}  // namespace thriftservice
