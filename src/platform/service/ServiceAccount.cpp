#include "platform/service/ServiceAccount.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/log/Quote.h"

namespace platform {
namespace {

std::optional<Account> FromPasswd(const passwd* pw) {
  if (pw == nullptr) return std::nullopt;
  Account a;
  a.user = pw->pw_name;
  a.uid = pw->pw_uid;
  a.gid = pw->pw_gid;
  std::vector<char> buf(16384);
  group gr{};
  group* found = nullptr;
  if (::getgrgid_r(a.gid, &gr, buf.data(), buf.size(), &found) == 0 && found) {
    a.group = found->gr_name;
  } else {
    a.group = std::to_string(a.gid);
  }
  return a;
}

const char kRootRefused[] =
    "the service would run as root: name the user it runs for with --user NAME, or give --user root";

// Walks the folder open as `dir` (on device `dev`), handing root's entries
// to `account`; counts them in `handed`.
Error HandOverBelow(int dir, const std::string& shown, dev_t dev, const Account& account, int depth, size_t* handed) {
  if (depth > 64) return Errorf("%s: folders nested too deep", vlog::Quote(shown).c_str());
  int fd = ::dup(dir);
  if (fd < 0) return Errorf("%s: %s", vlog::Quote(shown).c_str(), std::strerror(errno));
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    return Errorf("%s: %s", vlog::Quote(shown).c_str(), std::strerror(errno));
  }
  Error result;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    if (st.st_dev != dev) continue;  // another file system mounted here
    const std::string path = shown + "/" + name;
    if (st.st_uid == 0) {
      if (::fchownat(dir, name.c_str(), account.uid, account.gid, AT_SYMLINK_NOFOLLOW) != 0) {
        result = Errorf("hand %s to %s: %s", vlog::Quote(path).c_str(), account.user.c_str(), std::strerror(errno));
        break;
      }
      ++*handed;
    }
    if (S_ISDIR(st.st_mode)) {
      int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) continue;  // replaced by a link or removed meanwhile
      result = HandOverBelow(sub, path, dev, account, depth + 1, handed);
      ::close(sub);
      if (result) break;
    }
  }
  ::closedir(d);
  return result;
}

}  // namespace

AccountDb SystemAccounts() {
  AccountDb db;
  db.by_name = [](const std::string& name) -> std::optional<Account> {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) != 0) return std::nullopt;
    return FromPasswd(found);
  };
  db.by_uid = [](uid_t uid) -> std::optional<Account> {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0) return std::nullopt;
    return FromPasswd(found);
  };
  return db;
}

Error ChooseServiceAccount(const InstallUserFacts& facts, const AccountDb& db, Account* out) {
  if (facts.requested) {
    const std::string& name = *facts.requested;
    if (name.empty()) return Error("--user needs a user name");
    std::optional<Account> a = db.by_name(name);
    if (!a) return Errorf("no user \"%s\" on this computer", vlog::Quote(name).c_str());
    if (a->uid == 0 && name != "root") return Error(kRootRefused);
    *out = *a;
    return Error();
  }
  std::optional<Account> a;
  if (!facts.sudo_user.empty()) {
    a = db.by_name(facts.sudo_user);
    if (!a) return Errorf("SUDO_USER \"%s\" names no user on this computer", vlog::Quote(facts.sudo_user).c_str());
  } else if (facts.folder_owner) {
    a = db.by_uid(*facts.folder_owner);
    if (!a) return Errorf("the executable's folder belongs to uid %u, which names no user", unsigned(*facts.folder_owner));
  } else {
    return Error("no user to run the service as: name one with --user NAME");
  }
  if (a->uid == 0) return Error(kRootRefused);
  *out = *a;
  return Error();
}

Error HandOverFolder(const std::string& path, const Account& account, bool create,
                     std::vector<std::string>* changes) {
  const std::string shown = vlog::Quote(path);
  if (path.empty() || path[0] != '/') return Errorf("%s is not an absolute path", shown.c_str());
  if (path.find_first_not_of('/') == std::string::npos) return Error("the root folder is never handed over");
  int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0 && errno == ENOENT && create) {
    if (::mkdir(path.c_str(), 0700) != 0) return Errorf("create %s: %s", shown.c_str(), std::strerror(errno));
    dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir >= 0) {
      if (::fchmod(dir, 0700) != 0 || ::fchown(dir, account.uid, account.gid) != 0) {
        Error err = Errorf("hand %s to %s: %s", shown.c_str(), account.user.c_str(), std::strerror(errno));
        ::close(dir);
        return err;
      }
      changes->push_back("created " + shown + " (mode 0700) for " + account.user);
      ::close(dir);
      return Error();
    }
  }
  if (dir < 0) return Errorf("open %s: %s", shown.c_str(), std::strerror(errno));
  struct stat st;
  Error err;
  size_t handed = 0;
  if (::fstat(dir, &st) != 0) {
    err = Errorf("stat %s: %s", shown.c_str(), std::strerror(errno));
  } else {
    if (st.st_uid == 0) {
      if (::fchown(dir, account.uid, account.gid) != 0) {
        err = Errorf("hand %s to %s: %s", shown.c_str(), account.user.c_str(), std::strerror(errno));
      } else {
        ++handed;
      }
    }
    if (!err) err = HandOverBelow(dir, path, st.st_dev, account, 0, &handed);
  }
  ::close(dir);
  if (handed > 0) {
    changes->push_back("handed " + std::to_string(handed) + (handed == 1 ? " entry" : " entries") + " of " + shown +
                       " owned by root to " + account.user);
  }
  return err;
}

}  // namespace platform
