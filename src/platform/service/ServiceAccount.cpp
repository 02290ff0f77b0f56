/*
 * Picks the account the service will run as. ChooseServiceAccount takes the first source present:
 * the requested name, the sudo user, then the folder's owner. A source that names no user is an
 * error, not a reason to try the next. Lookups go through AccountDb, which SystemAccounts fills
 * from the system's user database.
 */
#include "platform/service/ServiceAccount.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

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
  // A gid without a group entry is no failure: gid 1234 gives the group name "1234".
  if (::getgrgid_r(a.gid, &gr, buf.data(), buf.size(), &found) == 0 && found) {
    a.group = found->gr_name;
  } else {
    a.group = std::to_string(a.gid);
  }
  return a;
}

const char kRootRefused[] =
    "the service would run as root: name the user it runs for with --user NAME, or give --user root";

}  // namespace

AccountDb SystemAccounts() {
  AccountDb db;
  db.by_name = [](const std::string& name) -> std::optional<Account> {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) != 0) return std::nullopt;
    // The strings in pw point into buf, so they are copied into the Account before buf goes. An
    // unknown name arrives as null with return code 0.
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
    // Root must be asked for by that very name; another name with uid 0 is refused.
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
  // Root that was merely inferred is refused: a folder owned by uid 0 ends here unless --user or
  // sudo names someone.
  if (a->uid == 0) return Error(kRootRefused);
  *out = *a;
  return Error();
}

}  // namespace platform
