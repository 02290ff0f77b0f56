// The list of watched folders: kept across opens, one row per folder, a
// root's folders leave together, and a file that cannot be opened is set
// aside (never deleted) and the list made anew.
#include <gtest/gtest.h>

#include <vector>

#include "datalayer/passphrase.h"
#include "datalayer/watchlist.h"
#include "support/TestUtil.h"

namespace {

using datalayer::WatchedFolder;
using datalayer::WatchStore;

std::vector<WatchedFolder> Listed(WatchStore& store) {
  std::vector<WatchedFolder> out;
  Error err = store.Load(&out);
  EXPECT_FALSE(err) << err.message();
  return out;
}

TEST(WatchStoreTest, FoldersOutliveTheStoreAndLeaveWithTheirRoot) {
  testutil::TempDir dir;
  const std::string path = dir / "watched.dat";
  {
    WatchStore store;
    ASSERT_FALSE(store.Open(path, datalayer::DefaultPassphrase()));
    ASSERT_FALSE(store.Add({"/media/a", ""}));
    ASSERT_FALSE(store.Add({"/media/b", "/2018/05"}));
    ASSERT_FALSE(store.Add({"/media/b", "/2019"}));
    ASSERT_FALSE(store.Add({"/media/a", ""}));  // there already: kept once
  }
  WatchStore store;
  ASSERT_FALSE(store.Open(path, datalayer::DefaultPassphrase()));
  EXPECT_EQ(Listed(store), (std::vector<WatchedFolder>{{"/media/a", ""}, {"/media/b", "/2018/05"}, {"/media/b", "/2019"}}));
  ASSERT_FALSE(store.RemoveRoot("/media/b"));
  EXPECT_EQ(Listed(store), (std::vector<WatchedFolder>{{"/media/a", ""}}));
  // The file is not readable without the key.
  EXPECT_EQ(testutil::ReadFile(path).find("/media/a"), std::string::npos);
}

TEST(WatchStoreTest, AFileThatCannotBeOpenedIsSetAsideAndMadeAnew) {
  struct Case {
    const char* name;
    std::string passphrase;  // the key the damaged file is opened with
    bool garbage;            // bytes that are no store at all
  };
  const std::vector<Case> cases = {
      {"damaged bytes", datalayer::DefaultPassphrase(), true},
      {"another key", "another-passphrase", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::TempDir dir;
    const std::string path = dir / "watched.dat";
    if (c.garbage) {
      testutil::WriteFile(path, std::string(4096, 'x'));
    } else {
      WatchStore other;
      ASSERT_FALSE(other.Open(path, c.passphrase));
      ASSERT_FALSE(other.Add({"/media/old", ""}));
    }
    const std::string before = testutil::ReadFile(path);
    testutil::WriteFile(dir / "watched.dat.damaged", "an earlier one");

    WatchStore store;
    ASSERT_FALSE(store.Open(path, c.garbage ? c.passphrase : datalayer::DefaultPassphrase()));
    EXPECT_TRUE(Listed(store).empty());
    EXPECT_EQ(testutil::ReadFile(dir / "watched.dat.damaged"), before);
    ASSERT_FALSE(store.Add({"/media/new", ""}));
    EXPECT_EQ(Listed(store), (std::vector<WatchedFolder>{{"/media/new", ""}}));
  }
}

TEST(WatchStoreTest, AStoreNotOpenAnswersErrors) {
  WatchStore store;
  std::vector<WatchedFolder> out;
  EXPECT_TRUE(store.Load(&out));
  EXPECT_TRUE(store.Add({"/media/a", ""}));
  EXPECT_TRUE(store.RemoveRoot("/media/a"));
}

}  // namespace
