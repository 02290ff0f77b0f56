// PartialSweep: removes the partial files that uploads of earlier runs left
// below the upload folder, and nothing else.
//
// A partial file is the service's when every step of its path is as the
// service makes it: below the upload folder a real folder named like a
// device folder ("<device name>(<device identifier>)"), in it a real folder
// ".partial", in that a regular file named by an MD5 as 32 upper-case
// hexadecimal digits. Such a file goes when it was last written at or before
// the cut-off, no upload in progress uses its MD5, and its content's MD5 is
// not its name. One whose content does match its name is a verified upload
// that was never placed: it stays, and its path is logged once. Links are
// never followed, other names never touched.
//
// The walk goes through folder descriptors (platform::fs::Dir), so a link
// put in place of a folder or a file between a check and the removal is
// never followed.
//
// Thread-safe; sweeps run one at a time. The caller's in-use check is the
// only place the caller's lock is taken: for the check and for the removal,
// never while the disk is read or a file hashed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <tuple>

#include "platform/base/Mutex.h"

namespace restapi {

// True for a name of the device-folder form: some text, "(", some text,
// ")", with no control character, "/", "\" or ":" in it.
bool IsDeviceFolderName(const std::string& name);
// True for a name the service gives partial files: 32 characters 0-9, A-F.
bool IsPartialFileName(const std::string& name);

// What becomes of one partial file, from what the sweep found.
struct PartialFileFacts {
  bool regular = false;  // a regular file, not a link or anything else
  bool ourName = false;  // IsPartialFileName
  bool idle = false;     // last written at or before the cut-off
  bool inUse = false;    // an upload in progress uses its MD5
  bool verified = false;  // its content's MD5 is its name (read only when the rest says remove)
};
enum class PartialFileVerdict {
  kKeep,          // not the service's, young or in use
  kHash,          // the service's and idle: its content decides
  kKeepVerified,  // a verified upload that was not placed
  kRemove,
};
// `hashed` tells whether `facts.verified` is known.
PartialFileVerdict DecidePartialFile(const PartialFileFacts& facts, bool hashed);

class PartialSweep {
 public:
  // At most this many verified files are remembered, so that they are
  // neither hashed nor logged again by later sweeps.
  static constexpr size_t kMaxRemembered = 4096;

  // Runs `action` while no upload in progress uses `md5`, with the caller's
  // lock held so that none can start meanwhile; false, without running it,
  // when one does.
  using UnlessInUse = std::function<bool(const std::string& md5, const std::function<void()>& action)>;

  struct Counts {
    size_t removed = 0;
    size_t verified = 0;  // verified files kept (remembered ones included)
  };

  // Sweeps the device folders below `uploadFolder`; `cutoff` in seconds
  // since 1970.
  Counts Run(const std::string& uploadFolder, int64_t cutoff, const UnlessInUse& unlessInUse) EXCLUDES(mu_);

 private:
  // A file as it stood when it was found verified: device, inode, size and
  // modification time.
  using FileKey = std::tuple<dev_t, ino_t, uint64_t, time_t, long>;

  platform::Mutex mu_;  // held for a whole sweep
  std::set<FileKey> remembered_ GUARDED_BY(mu_);
};

}  // namespace restapi
