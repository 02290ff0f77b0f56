/*
 * Records changed ids and digests in two sets under one mutex, but only between Watch and Unwatch,
 * which both empty them.
 */
#include "datalayer/rowchanges.h"

namespace datalayer {

void RowChanges::Watch() {
  platform::MutexLock l(mu_);
  watching_ = true;
  ids_.clear();
  digests_.clear();
}

void RowChanges::Unwatch() {
  platform::MutexLock l(mu_);
  watching_ = false;
  ids_.clear();
  digests_.clear();
}

void RowChanges::NoteFiles(const std::vector<int64_t>& fileIds) {
  if (fileIds.empty()) return;
  platform::MutexLock l(mu_);
  if (watching_) ids_.insert(fileIds.begin(), fileIds.end());
}

void RowChanges::NoteDigest(const std::string& md5) {
  platform::MutexLock l(mu_);
  if (watching_) digests_.insert(md5);
}

bool RowChanges::Changed(int64_t fileId, const std::string& md5) const {
  platform::MutexLock l(mu_);
  // After Unwatch both sets are empty and this is false for every row, so ask while the watch
  // still runs.
  return ids_.count(fileId) != 0 || digests_.count(md5) != 0;
}

}  // namespace datalayer
