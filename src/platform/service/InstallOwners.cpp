/*
 * Works out which folders and files the service's account must own, changes them, and can change
 * them back. PlanOwners reads the file system and turns each entry into a step by way of
 * DecideOwner; DescribePlan words the steps that leave or refuse something. CarryOut acts on the
 * same plan and skips refused steps without an error, so a caller must look at the refusals first.
 * It records each change in an OwnerUndo, which UndoOwners replays backwards.
 */
#include "platform/service/InstallOwners.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/log/Quote.h"

namespace platform {
namespace {

const char* const kServiceFolders[] = {"conf", "dat", "logs", "dfile"};

std::string Shown(const std::string& path) { return vlog::Quote(path); }

// Cuts at the last slash: "/a/b" gives "/a", and "/a" gives "/" rather than an empty string.
std::string Parent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Facts of the entry at `path` (not following a link), relative to the
// device `dev` of the folder it lies in.
OwnerFacts EntryFacts(OwnerRole role, const struct stat& st, dev_t dev, const Account& account) {
  OwnerFacts f;
  f.role = role;
  f.exists = true;
  f.is_link = S_ISLNK(st.st_mode);
  // A mount point shows the device of what is mounted on it, so it differs from the folder it lies
  // in.
  f.other_fs = st.st_dev != dev;
  f.is_dir = S_ISDIR(st.st_mode);
  f.is_regular = S_ISREG(st.st_mode);
  // Limited to regular files because a folder's link count is normally above 1 without any second
  // name.
  f.many_names = f.is_regular && st.st_nlink > 1;
  // Both ids must match: the right user with another group still counts as not owned and is handed
  // over.
  f.owned_by_account = st.st_uid == account.uid && st.st_gid == account.gid;
  return f;
}

// Adds the steps for the entries directly in the folder `folder`.
Error PlanFilesIn(const std::string& folder, dev_t dev, const Account& account, std::vector<OwnerStep>* plan) {
  // opendir would follow a link, so PlanOwners calls this just for folders it has found to be real
  // ones. Subfolders are listed as entries but not entered.
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return Errorf("read %s: %s", Shown(folder).c_str(), std::strerror(errno));
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  // readdir gives no fixed order; sorting makes the plan, and so the printed lines, the same on
  // each run.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    OwnerStep step;
    step.path = folder + "/" + name;
    struct stat st;
    if (::lstat(step.path.c_str(), &st) != 0) continue;  // gone meanwhile
    step.facts = EntryFacts(OwnerRole::kFileInServiceFolder, st, dev, account);
    // The present owner is kept in the step because UndoOwners restores from it.
    step.uid = st.st_uid;
    step.gid = st.st_gid;
    step.action = DecideOwner(step.facts);
    plan->push_back(step);
  }
  return Error();
}

// Tests in order of precedence, since several facts can hold at once: a mounted folder is reported
// as being on another file system, not as a folder. The last line is left for sockets, pipes and
// devices.
std::string LeftReason(const OwnerFacts& f) {
  if (f.is_link) return "a symbolic link";
  if (f.other_fs) return "on another file system";
  if (f.is_dir) return "a folder";
  if (f.many_names) return "a file with more than one name (hard link)";
  return "not a regular file";
}

}  // namespace

OwnerAction DecideOwner(const OwnerFacts& f) {
  switch (f.role) {
    case OwnerRole::kDataFolder:
      if (!f.exists) return OwnerAction::kCreate;
      // An existing data folder is used or refused but never handed over, whoever owns it.
      return f.is_dir && f.account_can_write ? OwnerAction::kNothing : OwnerAction::kRefuse;
    case OwnerRole::kServiceFolder:
      if (!f.exists) return OwnerAction::kCreate;
      // Comes before the is_dir test because the facts stem from lstat, where a link to a folder
      // is not a folder itself.
      if (f.is_link || f.other_fs) return f.account_can_write ? OwnerAction::kLeaveNoted : OwnerAction::kRefuse;
      if (!f.is_dir) return OwnerAction::kRefuse;
      return f.owned_by_account ? OwnerAction::kNothing : OwnerAction::kHandOver;
    case OwnerRole::kFileInServiceFolder:
      // Ownership belongs to the inode, not the name: handing over a file with two names would
      // also change it under the other name, perhaps outside the service's folders.
      if (f.is_link || f.other_fs || !f.is_regular || f.many_names) return OwnerAction::kLeaveNoted;
      return f.owned_by_account ? OwnerAction::kNothing : OwnerAction::kHandOver;
  }
  // Reached just for a role value outside the enumeration.
  return OwnerAction::kNothing;
}

Error PlanOwners(const std::string& stage, const std::vector<std::string>& data_folders, const Account& account,
                 std::vector<OwnerStep>* plan) {
  plan->clear();
  if (stage.empty() || stage[0] != '/') return Errorf("%s is not an absolute path", Shown(stage).c_str());
  struct stat top;
  // Follows a link, unlike the lstat calls below, so that top.st_dev is the device of the real
  // folder that the four subfolders are compared with.
  if (::stat(stage.c_str(), &top) != 0) return Errorf("stat %s: %s", Shown(stage).c_str(), std::strerror(errno));
  for (const char* sub : kServiceFolders) {
    OwnerStep step;
    step.path = stage + "/" + sub;
    struct stat st;
    if (::lstat(step.path.c_str(), &st) != 0) {
      // Absence alone leads to a create step. Another failure, such as a denied search, says
      // nothing about the entry and ends the planning.
      if (errno != ENOENT) return Errorf("stat %s: %s", Shown(step.path).c_str(), std::strerror(errno));
      step.facts.role = OwnerRole::kServiceFolder;
    } else {
      step.facts = EntryFacts(OwnerRole::kServiceFolder, st, top.st_dev, account);
      step.uid = st.st_uid;
      step.gid = st.st_gid;
      // Asked just for folders that will not change hands, as the answer decides between leaving
      // and refusing them; the check may cost a child process.
      if (step.facts.is_link || step.facts.other_fs) step.facts.account_can_write = AccountCanWrite(step.path, account);
    }
    step.action = DecideOwner(step.facts);
    plan->push_back(step);
    // Both actions imply that lstat succeeded, so st is filled in here. A folder still to be
    // created has no files to plan, and a linked or refused one is not looked into.
    if (step.action == OwnerAction::kHandOver || step.action == OwnerAction::kNothing) {
      if (Error err = PlanFilesIn(step.path, st.st_dev, account, plan)) return err;
    }
  }
  for (const std::string& folder : data_folders) {
    if (folder.empty()) continue;
    if (folder[0] != '/') return Errorf("%s is not an absolute path", Shown(folder).c_str());
    // A folder listed twice, or already planned as a service folder, gets one step. With two
    // create steps for the same path the second mkdir would fail.
    if (std::any_of(plan->begin(), plan->end(), [&](const OwnerStep& s) { return s.path == folder; })) continue;
    OwnerStep step;
    step.path = folder;
    step.facts.role = OwnerRole::kDataFolder;
    struct stat st;
    if (::stat(folder.c_str(), &st) == 0) {  // a link to a folder serves as that folder
      step.facts.exists = true;
      step.facts.is_dir = S_ISDIR(st.st_mode);
      step.facts.account_can_write = step.facts.is_dir && AccountCanWrite(folder, account);
    } else if (errno != ENOENT) {
      return Errorf("stat %s: %s", Shown(folder).c_str(), std::strerror(errno));
    }
    step.action = DecideOwner(step.facts);
    plan->push_back(step);
  }
  return Error();
}

void DescribePlan(const std::vector<OwnerStep>& plan, const Account& account, std::vector<std::string>* notes,
                  std::vector<std::string>* refusals) {
  for (const OwnerStep& s : plan) {
    const std::string shown = Shown(s.path);
    if (s.action == OwnerAction::kLeaveNoted) {
      notes->push_back("left " + shown + " as it is: " + LeftReason(s.facts));
    } else if (s.action == OwnerAction::kRefuse) {
      // Links and other file systems are excluded because a linked service folder also has is_dir
      // false, yet was refused for lack of write access.
      if (!s.facts.is_dir && !s.facts.is_link && !s.facts.other_fs) {
        refusals->push_back(shown + " is not a folder: move it away or name another folder in conf/config.cfg");
      } else {
        refusals->push_back(account.user + " cannot write " + shown + ": give that user write access (for example " +
                            "sudo chown " + account.user + " " + shown + ", or sudo setfacl -m u:" + account.user +
                            ":rwx " + shown + "), or name another folder in conf/config.cfg");
      }
    }
  }
}

Error CarryOut(const std::vector<OwnerStep>& plan, const Account& account, OwnerUndo* undo,
               std::vector<std::string>* changes) {
  // Files handed over are counted per folder: a line per folder, not per file.
  std::vector<std::pair<std::string, size_t>> files;
  // Turns the pending counts into lines such as "handed 3 files in ..." and empties the list, so a
  // second call adds nothing.
  auto flush_files = [&] {
    for (const auto& [folder, n] : files) {
      changes->push_back("handed " + std::to_string(n) + (n == 1 ? " file" : " files") + " in " + Shown(folder) +
                         " to " + account.user);
    }
    files.clear();
  };
  Error err;
  for (const OwnerStep& s : plan) {
    const std::string shown = Shown(s.path);
    // A folder step ends the run of files before it, which keeps each count below its own folder's
    // line and above the next folder's.
    if (s.facts.role != OwnerRole::kFileInServiceFolder) flush_files();
    if (s.action == OwnerAction::kCreate) {
      if (::mkdir(s.path.c_str(), 0700) != 0) {
        err = Errorf("create %s: %s", shown.c_str(), std::strerror(errno));
        break;
      }
      // Recorded before the owner is set, so that a folder whose handing over fails is still
      // removed by the undo.
      undo->created.push_back(s.path);
      // Mode and owner are set through a descriptor so that both reach the same folder, and a link
      // put in its place is not followed. The mode is set again because mkdir's is cut by the
      // umask.
      int fd = ::open(s.path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      const bool ok = fd >= 0 && ::fchmod(fd, 0700) == 0 && ::fchown(fd, account.uid, account.gid) == 0;
      // Saved at once, as close may overwrite errno before the message is built.
      const int e = errno;
      if (fd >= 0) ::close(fd);
      if (!ok) {
        err = Errorf("hand %s to %s: %s", shown.c_str(), account.user.c_str(), std::strerror(e));
        break;
      }
      changes->push_back("created " + shown + " (mode 0700) for " + account.user);
    } else if (s.action == OwnerAction::kHandOver) {
      if (::fchownat(AT_FDCWD, s.path.c_str(), account.uid, account.gid, AT_SYMLINK_NOFOLLOW) != 0) {
        err = Errorf("hand %s to %s: %s", shown.c_str(), account.user.c_str(), std::strerror(errno));
        break;
      }
      // Recorded after success alone, so the undo does not touch an entry that was never changed.
      undo->handed.push_back(s);
      if (s.facts.role == OwnerRole::kFileInServiceFolder) {
        const std::string folder = Parent(s.path);
        // Plan order keeps a folder's files together, so comparing with the last entry is enough
        // to count them.
        if (files.empty() || files.back().first != folder) files.emplace_back(folder, 0);
        ++files.back().second;
      } else {
        changes->push_back("handed " + shown + " to " + account.user);
      }
    }
  }
  // Also runs after a break, so that files handed over before the failure are still reported.
  flush_files();
  return err;
}

// Goes on after a failure to restore as much as it can, and keeps the first error.
Error UndoOwners(const OwnerUndo& undo) {
  Error first;
  for (auto it = undo.handed.rbegin(); it != undo.handed.rend(); ++it) {
    if (::fchownat(AT_FDCWD, it->path.c_str(), it->uid, it->gid, AT_SYMLINK_NOFOLLOW) != 0 && !first) {
      first = Errorf("give %s back to uid %u: %s", Shown(it->path).c_str(), unsigned(it->uid), std::strerror(errno));
    }
  }
  // Reverse order removes a nested folder first: with dat and then dat/x created, dat could not be
  // removed before dat/x. rmdir refuses a folder that has gained content, so nothing written since
  // is deleted.
  for (auto it = undo.created.rbegin(); it != undo.created.rend(); ++it) {
    if (::rmdir(it->c_str()) != 0 && !first) {
      first = Errorf("remove %s again: %s", Shown(*it).c_str(), std::strerror(errno));
    }
  }
  return first;
}

bool AccountCanWrite(const std::string& path, const Account& account) {
  // A process already running as the account can ask directly, and without root it could not
  // switch groups in a child anyway.
  if (::geteuid() == account.uid) return ::access(path.c_str(), W_OK | X_OK) == 0;
  int count = 64;
  std::vector<gid_t> groups(count);
  // With too little room the call fails and sets count to the number needed: 70 groups against 64
  // places give count 70, and the second call fits. All this precedes the fork, since allocating
  // or taking locks in the child of a threaded process can hang.
  if (::getgrouplist(account.user.c_str(), account.gid, groups.data(), &count) < 0) {
    groups.resize(count);
    if (::getgrouplist(account.user.c_str(), account.gid, groups.data(), &count) < 0) count = 0;
  }
  groups.resize(count);
  // When the group list cannot be read, the account's primary group alone is tried.
  if (groups.empty()) groups.push_back(account.gid);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  // Groups and gid change before the uid, because giving up uid 0 also gives up the right to
  // change them. _exit skips the exit handlers and buffered output inherited from the parent.
  if (pid == 0) {
    // Raw system calls from here on: the parent may have other threads, and
    // only this thread's credentials change.
    if (::syscall(SYS_setgroups, groups.size(), groups.data()) != 0 || ::syscall(SYS_setgid, account.gid) != 0 ||
        ::syscall(SYS_setuid, account.uid) != 0) {
      ::_exit(2);
    }
    ::_exit(::access(path.c_str(), W_OK | X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // Only exit status 0 means yes; 1 (no access), 2 (credentials not changed) and death by a signal
  // all count as not writable.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace platform
