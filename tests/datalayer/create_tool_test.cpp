// The catalogue-creation tool: a new file that opens with its key, and a path
// that already holds anything is refused and left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "datalayer/database.h"
#include "datalayer/passphrase.h"
#include "support/CatalogueFixture.h"

namespace {

// These tests run the built catalogue-create program as a child process and judge it by its exit
// code, its error text and what it leaves on disk. They then open the new catalogue through
// VelmoraDB or the sqlcipher shell to learn which key it was made with. Exit code 1 means a
// well-formed request was refused or failed, and 2 means the command line itself was wrong. Each
// test works in its own temporary folder and is skipped when the tool is not there to run.
std::string Tool() { return testutil::BinaryDir() + "/tools/catalogue-create"; }

TEST(CreateToolTest, RefusesAnExistingPathAndLeavesNothingBehind) {
  if (::access(Tool().c_str(), X_OK) != 0) GTEST_SKIP() << "no tools in this tree";
  testutil::TempDir dir;
  testutil::WriteFile(dir / "file.dat", "precious");
  testutil::WriteFile(dir / "folder/x", "");
  // The link's target does not exist, so a check that follows links would take the path as free
  // and create "nowhere" through it. The link itself must count as an existing entry.
  ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  for (const char* name : {"file.dat", "folder", "dangling"}) {
    testutil::RunResult r = testutil::Run({Tool(), dir / name});
    EXPECT_EQ(r.exit_code, 1) << name;
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
  }
  EXPECT_EQ(testutil::ReadFile(dir / "file.dat"), "precious");
  EXPECT_FALSE(testutil::Exists(dir / "nowhere"));
  // A missing folder fails cleanly too.
  EXPECT_EQ(testutil::Run({Tool(), dir / "no/such/file.dat"}).exit_code, 1);
  EXPECT_EQ(testutil::Run({Tool()}).exit_code, 2);
  EXPECT_EQ(testutil::Run({Tool(), "--bogus", dir / "x.dat"}).exit_code, 2);
  // The iterator does not descend and lists the link as an entry, so the count also shows that
  // neither "no" nor "x.dat" was made by the failed runs.
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 3u);  // file.dat, folder, dangling: no temporary file left
}

TEST(CreateToolTest, KeyComesFromTheFolderAboveOrFromBase) {
  if (::access(Tool().c_str(), X_OK) != 0) GTEST_SKIP() << "no tools in this tree";
  testutil::TempDir dir;
  const std::string key(64, 'C');
  testutil::WriteFile(dir / "stage/conf/catalogue.key", key + "\n");
  // The placeholder exists to make dat/, because the tool does not create a missing parent folder
  // for the catalogue.
  testutil::WriteFile(dir / "stage/dat/.keep", "");
  ASSERT_EQ(testutil::Run({Tool(), dir / "stage/dat/file.dat"}).exit_code, 0);
  // This catalogue lies outside stage/, so only --base can lead the tool to the key there.
  ASSERT_EQ(testutil::Run({Tool(), "--base", dir / "stage", dir / "other.dat"}).exit_code, 0);
  for (const std::string& path : {dir / "stage/dat/file.dat", dir / "other.dat"}) {
    datalayer::VelmoraDB withKey;
    withKey.SetKeyBase(dir / "stage");
    EXPECT_FALSE(withKey.Init(path)) << path;
    // Without SetKeyBase the key under stage/ is not found. The failed open proves that the file
    // was not made with the built-in key.
    datalayer::VelmoraDB withDefault;
    EXPECT_TRUE(withDefault.Init(path)) << path;
  }
  // A malformed key file stops the tool before it writes anything.
  testutil::WriteFile(dir / "bad/conf/catalogue.key", "short\n");
  EXPECT_EQ(testutil::Run({Tool(), "--base", dir / "bad", dir / "bad.dat"}).exit_code, 1);
  EXPECT_FALSE(testutil::Exists(dir / "bad.dat"));
}

}  // namespace

namespace {

// Runs `sql` on the catalogue through the sqlcipher shell with `key`;
// true when it ran without an error.
bool ShellOpens(const std::string& path, const std::string& key, std::string* out) {
  // The key must be set before the first read, and the page size must match the file's. Setting a
  // wrong key raises no error by itself; reading sqlite_master does, because it forces a page to
  // be decrypted.
  const std::string script = "PRAGMA key = \"" + key + "\";\nPRAGMA cipher_page_size = 4096;\n" +
                             "SELECT count(*) FROM sqlite_master;\n";
  testutil::TempDir dir;
  testutil::WriteFile(dir / "script.sql", script);
  // The redirection needs a shell. The two paths go in as $0 and $1, so their characters are never
  // parsed as shell text.
  testutil::RunResult r = testutil::Run({"sh", "-c", "sqlcipher -batch \"$0\" < \"$1\"", path, dir / "script.sql"});
  *out = r.out + r.err;
  return r.exit_code == 0 && r.err.empty();
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // The mask drops the file type bits: a regular file's 0100600 becomes 0600. After a failed stat
  // the zeroed struct gives 0, which matches none of the expected modes.
  return st.st_mode & 07777;
}

}  // namespace

TEST(CreateToolTest, NewCatalogueGetsAKeyOfItsOwn) {
  if (::access(Tool().c_str(), X_OK) != 0) GTEST_SKIP() << "no tools in this tree";
  if (::access("/usr/bin/sqlcipher", X_OK) != 0) GTEST_SKIP() << "no sqlcipher shell";
  testutil::TempDir dir;
  std::string keys[2];
  for (int i = 0; i < 2; ++i) {
    const std::string stage = dir / ("stage" + std::to_string(i));
    testutil::WriteFile(stage + "/dat/.keep", "");
    testutil::RunResult r = testutil::Run({Tool(), stage + "/dat/file.dat"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string text = testutil::ReadFile(stage + "/conf/catalogue.key");
    ASSERT_EQ(text.size(), 65u);
    // The first character that is not an uppercase hex digit must be at index 64, the newline, so
    // the 64 before it are all digits.
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), 64u) << text;
    EXPECT_EQ(text.back(), '\n');
    keys[i] = text.substr(0, 64);
    EXPECT_EQ(ModeOf(stage + "/conf/catalogue.key"), 0600u);
    EXPECT_EQ(ModeOf(stage + "/conf"), 0700u);
    EXPECT_EQ(ModeOf(stage + "/dat/file.dat"), 0600u);
    std::string out;
    EXPECT_TRUE(ShellOpens(stage + "/dat/file.dat", keys[i], &out)) << out;
    EXPECT_FALSE(ShellOpens(stage + "/dat/file.dat", datalayer::DefaultPassphrase(), &out)) << out;
    datalayer::VelmoraDB db;
    db.SetKeyBase(stage);
    EXPECT_FALSE(db.Init(stage + "/dat/file.dat"));
  }
  EXPECT_NE(keys[0], keys[1]);

  // A key file that exists is never replaced: a new catalogue beside it uses it.
  const std::string stage = dir / "stage0";
  // The tool refuses an existing path, so the old catalogue has to go first; conf/ and its key
  // stay.
  ASSERT_EQ(::unlink((stage + "/dat/file.dat").c_str()), 0);
  ASSERT_EQ(testutil::Run({Tool(), stage + "/dat/file.dat"}).exit_code, 0);
  EXPECT_EQ(testutil::ReadFile(stage + "/conf/catalogue.key"), keys[0] + "\n");
  std::string out;
  EXPECT_TRUE(ShellOpens(stage + "/dat/file.dat", keys[0], &out)) << out;
  // No temporary file is left beside it.
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(stage + "/conf")) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
}

// Wherever the key cannot be written first, nothing is made: never a new
// catalogue with the built-in key.
TEST(CreateToolTest, NoKeyFirstNoCatalogue) {
  if (::access(Tool().c_str(), X_OK) != 0) GTEST_SKIP() << "no tools in this tree";
  testutil::TempDir dir;
  // A regular file named conf blocks the folder even for root, which a removed write permission
  // would not.
  testutil::WriteFile(dir / "conf-is-a-file/conf", "x");
  // The second expected text stops after "first: " because the reason that follows comes from the
  // failed step and is not pinned here.
  const struct {
    const char* name;
    std::string base;
    std::string says;
  } cases[] = {
      {"--base names a missing folder", dir / "missing",
       "cannot write the key file " + dir / "missing/conf/catalogue.key" + " first: the folder " + dir / "missing" +
           " does not exist; nothing was made"},
      {"conf/ cannot be made", dir / "conf-is-a-file", "cannot write the key file " +
                                                           dir / "conf-is-a-file/conf/catalogue.key" + " first: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::RunResult r = testutil::Run({Tool(), "--base", c.base, dir / "new.dat"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    // The target folder exists and can be written, so only the key step can have stopped the
    // catalogue.
    EXPECT_FALSE(testutil::Exists(dir / "new.dat"));
    EXPECT_FALSE(testutil::Exists(c.base + "/conf/catalogue.key"));
  }
}
