// The account an installed service runs as, and handing it its folders.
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
      if (a.uid == uid && name != "toor") return a;
    }
    return std::nullopt;
  };
  return db;
}

uid_t OwnerOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_uid;
}

}  // namespace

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
    if (c.want_user.empty()) {
      ASSERT_TRUE(err) << what << " gave " << a.user;
      EXPECT_NE(err.message().find(c.error), std::string::npos) << what << ": " << err.message();
    } else {
      ASSERT_FALSE(err) << what << ": " << err.message();
      EXPECT_EQ(a.user, c.want_user) << what;
    }
  }
  Account bob;
  ASSERT_FALSE(platform::ChooseServiceAccount({"bob", "", std::nullopt}, FakeDb(), &bob));
  EXPECT_EQ(bob.group, "staff");
  EXPECT_EQ(bob.gid, 50u);
}

TEST(ServiceAccountTest, HandsRootsEntriesToTheUserAndNothingElse) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to change owners";
  testutil::TempDir dir;
  const Account nobody{"nobody", "nogroup", 65534, 65534};
  const Account daemon{"daemon", "daemon", 1, 1};
  const std::string stage = dir / "stage";
  testutil::WriteFile(stage + "/dat/file.dat", "x");
  testutil::WriteFile(stage + "/logs/VLService.log", "x");
  testutil::WriteFile(stage + "/theirs/keep.txt", "x");
  ASSERT_EQ(chown((stage + "/theirs/keep.txt").c_str(), 1, 1), 0);  // another user's file
  testutil::WriteFile(dir / "outside/secret", "x");
  ASSERT_EQ(symlink((dir / "outside").c_str(), (stage + "/link").c_str()), 0);

  std::vector<std::string> changes;
  ASSERT_FALSE(platform::HandOverFolder(stage, nobody, false, &changes));
  for (const char* rel : {"", "/dat", "/dat/file.dat", "/logs", "/logs/VLService.log", "/theirs", "/link"}) {
    EXPECT_EQ(OwnerOf(stage + rel), 65534u) << rel;
  }
  EXPECT_EQ(OwnerOf(stage + "/theirs/keep.txt"), 1u);
  // A link is never followed.
  EXPECT_EQ(OwnerOf(dir / "outside"), 0u);
  EXPECT_EQ(OwnerOf(dir / "outside/secret"), 0u);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_NE(changes[0].find("handed 7 entries of"), std::string::npos) << changes[0];

  // A second hand-over finds nothing of root's: nothing changes, nothing said.
  changes.clear();
  ASSERT_FALSE(platform::HandOverFolder(stage, daemon, false, &changes));
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(OwnerOf(stage + "/dat"), 65534u);

  // A missing folder is created for the user, when asked to.
  const std::string thumbs = dir / "VelmoraThumb";
  EXPECT_TRUE(platform::HandOverFolder(thumbs, nobody, false, &changes));
  ASSERT_FALSE(platform::HandOverFolder(thumbs, nobody, true, &changes));
  struct stat st {};
  ASSERT_EQ(stat(thumbs.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_NE(changes[0].find("created"), std::string::npos);

  // Never "/", never a relative path, never through a link.
  for (const std::string& bad : {std::string("/"), std::string("//"), std::string("rel/dir"), stage + "/link"}) {
    EXPECT_TRUE(platform::HandOverFolder(bad, nobody, true, &changes)) << bad;
  }
  EXPECT_EQ(OwnerOf(dir / "outside"), 0u);
}
