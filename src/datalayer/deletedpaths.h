// DeletedPaths: the files that clients deleted for good while an import ran.
//
// The import watches while it runs (Watch at its start, Unwatch at its end);
// meanwhile every deletion of a media file notes the file's full path here,
// once its transaction has committed. The walk asks for each path before it
// opens the file: a file deleted during the run and not yet walked is then
// passed over, neither catalogued again nor counted as a failure. Outside a
// run nothing is noted.
//
// Bound: at most one entry per file deleted during the run (never more than
// the catalogue held), all dropped when the run ends. Thread-safe; its lock
// is a leaf: taken alone, for a set lookup or insert, never around a call.
#pragma once

#include <set>
#include <string>

#include "platform/base/Mutex.h"

namespace datalayer {

class DeletedPaths {
 public:
  // Begins a run's watch, forgetting what an earlier run noted.
  void Watch();
  // Ends it: nothing is noted until the next Watch.
  void Unwatch();
  // Notes a deleted file's full path while a run watches.
  void Note(const std::string& path);
  // Whether `path` was deleted since the watch began.
  bool Deleted(const std::string& path) const;

 private:
  mutable platform::Mutex mu_;
  bool watching_ GUARDED_BY(mu_) = false;
  std::set<std::string> paths_ GUARDED_BY(mu_);
};

}  // namespace datalayer
