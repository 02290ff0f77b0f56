// Root paths: registration, matching with blanks trimmed, update and delete,
// keeping the cache in step with the table.
#include <gtest/gtest.h>

#include <chrono>

#include "datalayer/database.h"
#include "support/CatalogueFixture.h"
#include "support/LogCapture.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

using datalayer::VelmoraDB;

// Each test gets a fresh fixture object, so its catalogue file and database are its own. fx_ is
// declared before db_, so it is built first and destroyed last, and the file's owner outlives the
// database opened on it.
class RootPathTest : public ::testing::Test {
 protected:
  // An Error tests true when something failed, so ASSERT_FALSE on a call means that it succeeded.
  // A failure here keeps the test body from running.
  void SetUp() override { ASSERT_FALSE(db_.Init(fx_.path())); }
  testutil::CatalogueFixture fx_;
  VelmoraDB db_;
};

TEST_F(RootPathTest, RegisteredPairIsFoundWithBlanksTrimmedAndStoredAsGiven) {
  int64_t id = 0;
  // The root is registered with blanks and looked up without them, while the thumbnail path is the
  // other way round, so both the stored side and the asked side must be trimmed.
  ASSERT_FALSE(db_.SaveFileRootPath(" /srv/Photos ", "/srv/thumbs", &id));
  EXPECT_GT(id, 0);
  int64_t found = 0;
  EXPECT_TRUE(db_.IsRootPathExist("/srv/Photos", "  /srv/thumbs", &found));
  EXPECT_EQ(found, id);
  // Case and a trailing separator make a different pair on Linux.
  EXPECT_FALSE(db_.IsRootPathExist("/srv/photos", "/srv/thumbs", &found));
  EXPECT_FALSE(db_.IsRootPathExist("/srv/Photos/", "/srv/thumbs", &found));
  EXPECT_FALSE(db_.IsRootPathExist("/srv/Photos", "/srv/other", &found));
  // found still held the id of the hit above, so 0 shows that a miss overwrites it.
  EXPECT_EQ(found, 0);
  EXPECT_FALSE(db_.IsRootPathExist("\t/srv/Photos", "/srv/thumbs", &found));  // only spaces trim

  // Registering the same pair again returns the cached id and inserts nothing.
  int64_t again = 0;
  ASSERT_FALSE(db_.SaveFileRootPath("/srv/Photos", "/srv/thumbs ", &again));
  EXPECT_EQ(again, id);
  EXPECT_EQ(fx_.QueryInt("SELECT COUNT(*) FROM FileLoadPath"), 1);
  // Trimming serves the comparison only; the row keeps the first spelling, blanks included.
  EXPECT_EQ(fx_.QueryText("SELECT RFilePath FROM FileLoadPath"), " /srv/Photos ");

  int64_t second = 0;
  ASSERT_FALSE(db_.SaveFileRootPath("/srv/Photos/", "/srv/thumbs", &second));
  EXPECT_NE(second, id);
  auto paths = db_.GetFileRootPaths();
  ASSERT_EQ(paths.size(), 2u);
  EXPECT_EQ(paths[0].FileLoadPathId, id);
  EXPECT_EQ(paths[0].ImportTime.size(), 19u);
  // The cached time must be the one written to the row, not a second reading of the clock. Its 19
  // characters are the length of a text such as 2022-07-01 10:00:00.
  EXPECT_EQ(paths[0].ImportTime, fx_.QueryText("SELECT ImportTime FROM FileLoadPath WHERE FileLoadPathId=?", {id}));
  EXPECT_EQ(paths[1].RFilePath, "/srv/Photos/");

  // A reopened catalogue loads the same cache.
  VelmoraDB reopened;
  ASSERT_FALSE(reopened.Init(fx_.path()));
  (void)reopened.WaitForWordIndex(std::chrono::seconds(30));  // its own reads done before the test breaks tables
  auto loaded = reopened.GetFileRootPaths();
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].RFilePath, " /srv/Photos ");
  EXPECT_EQ(loaded[1].FileLoadPathId, second);
}

TEST_F(RootPathTest, UpdateAndDeleteChangeTableAndCacheTogether) {
  int64_t a = 0, b = 0;
  ASSERT_FALSE(db_.SaveFileRootPath("/a", "/ta", &a));
  ASSERT_FALSE(db_.SaveFileRootPath("/b", "/tb", &b));
  ASSERT_FALSE(db_.UpdateFileRootPath(a, "/moved", "/tmoved"));
  std::string root, thumb;
  datalayer::VelmoraDBTestPeer::RootPathById(db_, a, &root, &thumb);
  EXPECT_EQ(root + "|" + thumb, "/moved|/tmoved");
  EXPECT_EQ(fx_.QueryText("SELECT RFilePath FROM FileLoadPath WHERE FileLoadPathId=?", {a}), "/moved");
  ASSERT_FALSE(db_.UpdateFileRootPath(999, "/x", "/y"));  // no row: no error, no change
  EXPECT_EQ(db_.GetFileRootPaths().size(), 2u);

  ASSERT_FALSE(db_.DeleteFileRootPath(a));
  auto paths = db_.GetFileRootPaths();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].FileLoadPathId, b);
  datalayer::VelmoraDBTestPeer::RootPathById(db_, a, &root, &thumb);
  // Both strings still held /moved and /tmoved from the earlier lookup, so the empty sum shows
  // that an unknown id clears them.
  EXPECT_EQ(root + thumb, "");
  EXPECT_EQ(fx_.QueryInt("SELECT COUNT(*) FROM FileLoadPath"), 1);
}

TEST_F(RootPathTest, FailedWritesLeaveTheCacheAndLogTheirText) {
  int64_t a = 0;
  ASSERT_FALSE(db_.SaveFileRootPath("/a", "/ta", &a));
  // The triggers come after the first save, which no_insert would refuse. RAISE(ABORT) undoes the
  // statement and makes its text the error message.
  ASSERT_FALSE(fx_.Exec(
      "CREATE TRIGGER no_update BEFORE UPDATE ON FileLoadPath BEGIN SELECT RAISE(ABORT, 'update refused'); END;"
      "CREATE TRIGGER no_delete BEFORE DELETE ON FileLoadPath BEGIN SELECT RAISE(ABORT, 'delete refused'); END;"
      "CREATE TRIGGER no_insert BEFORE INSERT ON FileLoadPath BEGIN SELECT RAISE(ABORT, 'insert refused'); END;"));
  testutil::LogCapture log;
  EXPECT_EQ(db_.UpdateFileRootPath(a, "/b", "/tb").message(), "update refused");
  EXPECT_EQ(db_.DeleteFileRootPath(a).message(), "delete refused");
  // Starting at 5 shows that a refused save sets the id to 0 instead of leaving it alone.
  int64_t id = 5;
  EXPECT_EQ(db_.SaveFileRootPath("/new", "/tnew", &id).message(), "insert refused");
  EXPECT_EQ(id, 0);
  auto paths = db_.GetFileRootPaths();
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0].RFilePath, "/a");
  // The whole list is compared, so each refused call must log exactly one error, in call order,
  // with its method and step before the database's text.
  EXPECT_EQ(log.Messages(vlog::Level::ERROR),
            (std::vector<std::string>{"UpdateFileRootPath,exec:update refused",
                                      "DeleteFileRootPath,exec:delete refused",
                                      "SaveFileRootPath,exec:insert refused"}));
}

}  // namespace
