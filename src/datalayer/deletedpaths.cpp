/*
 * Paths collect in a mutex-guarded set only between Watch and Unwatch; both calls empty it, so no
 * entry passes from one run to the next.
 */
#include "datalayer/deletedpaths.h"

namespace datalayer {

void DeletedPaths::Watch() {
  platform::MutexLock l(mu_);
  watching_ = true;
  paths_.clear();
}

void DeletedPaths::Unwatch() {
  platform::MutexLock l(mu_);
  watching_ = false;
  paths_.clear();
}

void DeletedPaths::Note(const std::string& path) {
  if (path.empty()) return;
  platform::MutexLock l(mu_);
  if (watching_) paths_.insert(path);
}

bool DeletedPaths::Deleted(const std::string& path) const {
  platform::MutexLock l(mu_);
  return paths_.count(path) != 0;
}

}  // namespace datalayer
