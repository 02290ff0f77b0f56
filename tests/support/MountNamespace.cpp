/*
 * Wraps the Linux mount calls so that a test body can run, and mount things, on a thread with its
 * own mount namespace.
 */
#include "support/MountNamespace.h"

#include <sched.h>
#include <sys/mount.h>

#include <thread>

namespace testutil {

bool InPrivateMounts(const std::function<void()>& body) {
  bool entered = false;
  std::thread inside([&] {
    // Only this thread leaves the process's namespace; what it starts
    // follows it.
    if (unshare(CLONE_NEWNS) != 0) return;
    // A new namespace may still share mount events with the old one; making the whole tree private
    // stops mounts from spreading back.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    entered = true;
    body();
  });
  // The join makes reading `entered` safe and lets the body use the caller's locals by reference.
  inside.join();
  return entered;
}

bool MountTmpfs(const std::string& at, const std::string& size) {
  const std::string options = "size=" + size;
  return mount("vltest", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool BindReadOnly(const std::string& folder) {
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
  // The read-only flag is ignored when a bind mount is first made, so it takes this second,
  // remounting call.
  if (mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0) return true;
  // Takes the still writable bind away again, so failure leaves no mount behind.
  umount2(folder.c_str(), 0);
  return false;
}

bool Unmount(const std::string& at) { return umount2(at.c_str(), 0) == 0; }

}  // namespace testutil
