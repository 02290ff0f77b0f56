// FileChecks: which catalogued files a look no longer finds at their paths,
// for this system's own clients (vlctl files --missing).
//
// The service looks with its own rights, so the answer does not depend on
// who asks. A root whose folder is gone, or whose folder now lies on another
// file system than the one its files' looks recorded (the disk is not
// mounted and its mount point is an empty folder), is reported as not
// mounted with the count of its files, never as that many missing files.
// With `stale`, also the rows whose file is at its path with other content
// (changed in place: the import then catalogued the new content as a row of
// its own): a file whose look is the one recorded for the row keeps its
// recorded digest, the others are read. Nothing is changed or deleted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datalayer/records.h"
#include "platform/base/Error.h"

namespace datalayer {
class VelmoraDB;
}

namespace catalogue {

struct NotMountedRoot {
  std::string folder;
  int64_t files = 0;
};

struct FileCheck {
  std::vector<datalayer::FileInfo> missing;  // nothing at the path
  std::vector<NotMountedRoot> notMounted;
  std::vector<datalayer::FileInfo> stale;  // other content at the path (only when asked)
};

Error CheckFiles(datalayer::VelmoraDB& db, bool stale, FileCheck* out);

}  // namespace catalogue
