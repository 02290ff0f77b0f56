// The account an installed service runs as, and handing it its folders.
//
// ChooseServiceAccount is the pure decision: the user named with --user,
// else the user who ran the install through sudo (SUDO_USER), else the owner
// of the executable's folder; root only when asked for by name ("--user
// root"). What install then changes for that user is InstallOwners.h.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/base/Error.h"

namespace platform {

struct Account {
  std::string user;
  std::string group;  // the user's primary group
  uid_t uid = 0;
  gid_t gid = 0;
};

// The password and group databases; tests pass their own.
struct AccountDb {
  std::function<std::optional<Account>(const std::string& name)> by_name;
  std::function<std::optional<Account>(uid_t uid)> by_uid;
};
AccountDb SystemAccounts();

struct InstallUserFacts {
  std::optional<std::string> requested;  // the value given with --user
  std::string sudo_user;                 // SUDO_USER, empty when not set
  std::optional<uid_t> folder_owner;     // the executable's folder's owner, when known
};

// Which account the service is installed for. Fails for a name that names no
// user, and for root unless it was asked for as "--user root".
Error ChooseServiceAccount(const InstallUserFacts& facts, const AccountDb& db, Account* out);

}  // namespace platform
