// The account an installed service runs as.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/service/ServiceAccount.h"
#include "support/TestUtil.h"

using platform::Account;

namespace {

// A user database of root, ann (1000), bob (1001) and toor (another uid 0).
platform::AccountDb FakeDb() {
  // Static, because the lambdas below capture nothing and are called after FakeDb has returned.
  static const std::map<std::string, Account> users = {
      {"root", {"root", "root", 0, 0}},
      {"ann", {"ann", "ann", 1000, 1000}},
      {"bob", {"bob", "staff", 1001, 50}},
      {"toor", {"toor", "root", 0, 0}},
  };
  platform::AccountDb db;
  db.by_name = [](const std::string& name) -> std::optional<Account> {
    auto it = users.find(name);
    if (it == users.end()) return std::nullopt;
    return it->second;
  };
  db.by_uid = [](uid_t uid) -> std::optional<Account> {
    for (const auto& [name, a] : users) {
      // Skipping toor makes uid 0 answer as root; toor can be reached by name alone.
      if (a.uid == uid && name != "toor") return a;
    }
    return std::nullopt;
  };
  return db;
}

}  // namespace

// The sources are tried in the order --user, SUDO_USER, folder owner. A source that is present but
// wrong ends the search: SUDO_USER "carol" is an error even though owner 1000 is a real user. An
// empty --user is likewise refused, while an absent one (nullopt) moves on to the next source.
TEST(ServiceAccountTest, ChoosesTheAccountTheServiceRunsAs) {
  struct Case {
    std::optional<std::string> requested;
    std::string sudo;
    std::optional<uid_t> owner;
    std::string want_user;  // empty: refused
    std::string error;
  } cases[] = {
      {"bob", "ann", 1000, "bob", ""},  // --user wins
      {std::nullopt, "ann", 1001, "ann", ""},  // then SUDO_USER
      {std::nullopt, "", 1001, "bob", ""},  // then the folder's owner
      {"root", "ann", 1000, "root", ""},  // root when asked for by name
      {"toor", "", 1000, "", "would run as root"},  // not under another name
      {std::nullopt, "root", 1000, "", "would run as root"},
      {std::nullopt, "", 0, "", "would run as root"},
      {std::nullopt, "", std::nullopt, "", "name one with --user NAME"},
      {"carol", "", 1000, "", "no user \"carol\""},
      {"", "", 1000, "", "--user needs a user name"},
      {std::nullopt, "carol", 1000, "", "SUDO_USER \"carol\" names no user"},
      {std::nullopt, "", 4242, "", "uid 4242, which names no user"},
  };
  for (const Case& c : cases) {
    platform::InstallUserFacts facts{c.requested, c.sudo, c.owner};
    Account a;
    Error err = platform::ChooseServiceAccount(facts, FakeDb(), &a);
    std::string what = c.requested.value_or("(none)") + "/" + c.sudo;
    // An Error tests true when it holds a failure, so ASSERT_TRUE(err) demands a refusal.
    if (c.want_user.empty()) {
      ASSERT_TRUE(err) << what << " gave " << a.user;
      // Rows give just a telling part of the message, so its other wording may change without
      // touching the table.
      EXPECT_NE(err.message().find(c.error), std::string::npos) << what << ": " << err.message();
    } else {
      ASSERT_FALSE(err) << what << ": " << err.message();
      EXPECT_EQ(a.user, c.want_user) << what;
    }
  }
  // The group must come from the account's own entry. Bob is the fitting user for this: his group
  // "staff" and gid 50 differ from his name and uid, so a mix-up would show.
  Account bob;
  ASSERT_FALSE(platform::ChooseServiceAccount({"bob", "", std::nullopt}, FakeDb(), &bob));
  EXPECT_EQ(bob.group, "staff");
  EXPECT_EQ(bob.gid, 50u);
}
