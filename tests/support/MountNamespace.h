// Private mount namespaces for tests that need a file system of their own
// (a tmpfs, a read-only bind mount) without touching the machine's mounts.
//
// InPrivateMounts runs the body on a thread of its own that leaves the
// process's mount namespace first (unshare(CLONE_NEWNS), "/" made private):
// the mounts the body makes are seen by that thread and the threads and
// programs it starts, by nothing else, and go with the namespace. The
// process needs the right to make mounts (root, as the tests run here).
#pragma once

#include <functional>
#include <string>

namespace testutil {

// False, without running `body`, when the system refuses the namespace.
bool InPrivateMounts(const std::function<void()>& body);

// Within InPrivateMounts: a tmpfs of `size` (such as "16m") at the folder
// `at`; `folder` bound onto itself, read-only; undoing either. False with
// errno set when the system refuses.
bool MountTmpfs(const std::string& at, const std::string& size);
bool BindReadOnly(const std::string& folder);
bool Unmount(const std::string& at);

}  // namespace testutil
