// Creating, finding, updating and deleting labels.
#include <gtest/gtest.h>

#include "datalayer/database.h"
#include "support/CatalogueFixture.h"
#include "support/LogCapture.h"
#include "support/VelmoraDBTestPeer.h"

namespace {

using datalayer::FileLabel;
using datalayer::VelmoraDB;

// Only the name is set, so the UUID stays an empty string, which is how a user label is later
// looked up.
FileLabel Named(const std::string& name) {
  FileLabel l;
  l.LabelName = name;
  return l;
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own
// catalogue and id assignment starts over.
class LabelEditTest : public ::testing::Test {
 protected:
  // Init runs before a test adds rows through fx_. Those rows bypass db_, so tests that look at
  // cached labels call Refesh first.
  void SetUp() override { ASSERT_FALSE(db_.Init(fx_.path())); }
  // Builds a device label under the parent 200000000 with type 16. FileLabelId is left unset
  // because AddDeviceLabel assigns the id and returns it through its out parameter.
  FileLabel Device(const std::string& name, const std::string& uuid) {
    FileLabel l;
    l.FFileLabel = 200000000;
    l.LabelLevel = 2;
    l.CreateMode = 2;
    l.CreateTime = "2019-05-06 07:08:09";
    l.ModifyTime = "2019-05-06 07:08:09";
    l.LabelAttr = 1;
    l.LabelType = 16;
    l.LabelName = name;
    l.LabelUUID = uuid;
    l.LabelDetail = "设备标签,系统生成,不可更改";
    // A single space rather than an empty string makes it visible that AddDeviceLabel does not
    // store the icon: the column is expected to be empty afterwards.
    l.SmallIcon = " ";
    l.LargeIcon = " ";
    return l;
  }
  // Members are destroyed in reverse order, so db_ goes before the catalogue it was opened on.
  // Keep this order.
  testutil::CatalogueFixture fx_;
  VelmoraDB db_;
};

TEST_F(LabelEditTest, UserLabelTakesTheNextIdAndStoresOnlyItsColumns) {
  FileLabel in;
  // The id, the creation time, IsCanDel and both icons get values that must not reach the row, so
  // a column copied by mistake shows up in the comparison below.
  in.FileLabelId = 77;
  in.FFileLabel = 0;
  in.LabelLevel = 1;
  in.CreateMode = 1;
  in.CreateTime = "1999-01-01 00:00:00";
  in.LabelAttr = 3;
  in.LabelType = 4;
  in.IsCanDel = 0;
  in.SmallIcon = "s.png";
  in.LargeIcon = "l.png";
  in.LabelName = "Holiday";
  in.LabelDetail = "beach";
  int64_t id = 0;
  ASSERT_FALSE(db_.AddFileLabel(in, &id));
  // User ids are numbered apart from the system labels at 100000000 and above; the largest one so
  // far is the root's 0, so the next is 1.
  EXPECT_EQ(id, 1);
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::MaxLabelId(db_), 1);
  // In SQL, joining NULL with || makes the whole result NULL, so this match also proves that the
  // icons and the UUID are stored as empty text.
  EXPECT_EQ(fx_.QueryText("SELECT FileLabelId||'|'||FFileLabel||'|'||LabelLevel||'|'||CreateMode||'|'||"
                          "LabelAttr||'|'||LabelType||'|'||IsCanDel||'|'||SmallIcon||'|'||LargeIcon||'|'||"
                          "LabelName||'|'||LabelUUID||'|'||LabelDetail FROM FileLabel WHERE FileLabelId=1"),
            "1|0|1|1|3|4|1|||Holiday||beach");
  std::string created = fx_.QueryText("SELECT CreateTime FROM FileLabel WHERE FileLabelId=1");
  // 19 characters is the length of "YYYY-MM-DD HH:MM:SS".
  EXPECT_EQ(created.size(), 19u);
  EXPECT_NE(created, in.CreateTime);
  EXPECT_EQ(fx_.QueryText("SELECT ModifyTime FROM FileLabel WHERE FileLabelId=1"), created);

  // Gaps stay; the largest id is taken again after its deletion.
  fx_.AddLabel(5, 0, 0, "five");
  fx_.AddLabel(3, 0, 0, "three");
  ASSERT_FALSE(db_.AddFileLabel(in, &id));
  // The table now holds 1, 3 and 5, so the next id is 5 + 1 = 6 and the gaps 2 and 4 are not
  // filled. Rows 3 and 5 were added without a Refesh, so the id has to come from the table, not
  // the cache.
  EXPECT_EQ(id, 6);
  ASSERT_FALSE(db_.DeleteFileLabel(6));
  ASSERT_FALSE(db_.AddFileLabel(in, &id));
  EXPECT_EQ(id, 6);
}

TEST_F(LabelEditTest, DeviceLabelKeepsItsTimesAndIsFoundByNameAndUUID) {
  int64_t id = 0;
  ASSERT_FALSE(db_.AddDeviceLabel(Device("Pixel", "A-1"), &id));
  EXPECT_EQ(id, 200000001);
  ASSERT_FALSE(db_.AddDeviceLabel(Device("iPad", "B-2"), &id));
  EXPECT_EQ(id, 200000002);
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::MaxLabelIdForDevice(db_), 200000002);
  EXPECT_EQ(fx_.QueryText("SELECT CreateTime||'|'||IsCanDel||'|'||SmallIcon FROM FileLabel WHERE FileLabelId=200000001"),
            "2019-05-06 07:08:09|1|");

  FileLabel found;
  ASSERT_FALSE(db_.GetFileLabelByNameAndUUID("Pixel", "A-1", &found));
  EXPECT_EQ(found.FileLabelId, 200000001);
  EXPECT_EQ(found.FFileLabel, 200000000);
  EXPECT_EQ(found.LabelType, 16);
  EXPECT_EQ(found.LabelAttr, 1);
  EXPECT_EQ(found.CreateTime, "2019-05-06 07:08:09");
  EXPECT_EQ(found.LabelDetail, "设备标签,系统生成,不可更改");
  // The row holds 2, 2 and 1 in these columns, so reading them would give 5.
  EXPECT_EQ(found.LabelLevel + found.CreateMode + found.IsCanDel, 0);  // not read by this lookup
  // Both name and UUID must match, including case, and an empty UUID is no wildcard. found still
  // holds the previous hit, so an id of 0 shows that a miss resets it without being an error.
  for (auto [name, uuid] : {std::pair{"pixel", "A-1"}, {"Pixel", "a-1"}, {"Pixel", ""}, {"Nobody", "X"}}) {
    ASSERT_FALSE(db_.GetFileLabelByNameAndUUID(name, uuid, &found));
    EXPECT_EQ(found.FileLabelId, 0) << name << uuid;
  }
  // A user label is found by its name with an empty UUID.
  int64_t user = 0;
  ASSERT_FALSE(db_.AddFileLabel(Named("Pixel"), &user));
  ASSERT_FALSE(db_.GetFileLabelByNameAndUUID("Pixel", "", &found));
  EXPECT_EQ(found.FileLabelId, user);
  int64_t byName = 0;
  // Two rows are now named "Pixel", so only "iPad" has one definite answer when searching by name
  // alone.
  ASSERT_FALSE(db_.GetFileLabelbyName("iPad", &byName));
  EXPECT_EQ(byName, 200000002);
  ASSERT_FALSE(db_.GetFileLabelbyName("none", &byName));
  EXPECT_EQ(byName, 0);
}

TEST_F(LabelEditTest, FullIdRangesAreErrorsAndWriteNothing) {
  // Both ranges are filled to their last id. One more user label would get 100000000, the id of a
  // system label, and one more device label 200010000, where the generated month labels of devices
  // begin.
  fx_.AddLabel(99999999, 0, 0, "last user label");
  fx_.AddLabel(200009999, 200000000, 16, "last device", "z");
  std::string before = fx_.Dump();
  testutil::LogCapture log;
  // Starts nonzero so that the 0 expected below proves the failed call cleared it.
  int64_t id = 5;
  Error err = db_.AddFileLabel(Named("one too many"), &id);
  EXPECT_TRUE(err);
  EXPECT_EQ(id, 0);
  err = db_.AddDeviceLabel(Device("one too many", "y"), &id);
  EXPECT_TRUE(err);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(fx_.Dump(), before);
  EXPECT_EQ(log.Messages(vlog::Level::ERROR).size(), 2u);
}

TEST_F(LabelEditTest, UpdateRewritesTheEditableColumnsAndTheCache) {
  int64_t id = 0;
  ASSERT_FALSE(db_.AddDeviceLabel(Device("Pixel", "A-1"), &id));
  FileLabel change;
  change.FileLabelId = id;
  change.FFileLabel = 200000000;
  change.LabelLevel = 3;
  change.CreateMode = 4;
  change.CreateTime = "2000-01-01 00:00:00";  // kept as stored
  // An empty ModifyTime is written as given; the update does not put the current time in its
  // place.
  change.ModifyTime = "";
  change.LabelAttr = 5;
  change.LabelType = 16;
  change.IsCanDel = 0;                         // kept as stored
  change.LabelName = "Pixel 2";
  change.LabelUUID = "";
  change.LabelDetail = "renamed";
  ASSERT_FALSE(db_.UpdateFileLabel(change));
  EXPECT_EQ(fx_.QueryText("SELECT LabelLevel||'|'||CreateMode||'|'||CreateTime||'|'||ModifyTime||'|'||"
                          "LabelAttr||'|'||IsCanDel||'|'||LabelName||'|'||LabelUUID||'|'||LabelDetail "
                          "FROM FileLabel WHERE FileLabelId=?", {id}),
            "3|4|2019-05-06 07:08:09||5|1|Pixel 2||renamed");
  // No Refesh happens in between, so UpdateFileLabel itself must have changed the cached entry.
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(db_).at(id).LabelName, "Pixel 2");
  FileLabel found;
  ASSERT_FALSE(db_.GetFileLabelByNameAndUUID("Pixel", "A-1", &found));
  EXPECT_EQ(found.FileLabelId, 0);
  ASSERT_FALSE(db_.GetFileLabelByNameAndUUID("Pixel 2", "", &found));
  EXPECT_EQ(found.FileLabelId, id);

  std::string before = fx_.Dump();
  change.FileLabelId = 4242;  // no such row: succeeds, changes nothing
  ASSERT_FALSE(db_.UpdateFileLabel(change));
  EXPECT_EQ(fx_.Dump(), before);
}

TEST_F(LabelEditTest, DeleteRemovesLinksAndRowButNotChildrenOrDeviceRows) {
  fx_.AddLabel(1, 0, 0, "parent");
  fx_.AddLabel(2, 1, 0, "child");
  int64_t file = fx_.AddFile("2018-01-01 10:00:00");
  fx_.Link(1, file);
  ASSERT_FALSE(db_.Refesh());
  // Without this check the count of 0 after the delete would prove nothing, since the label might
  // never have been cached.
  ASSERT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(db_).count(1), 1u);
  ASSERT_FALSE(db_.DeleteFileLabel(1));
  EXPECT_EQ(fx_.QueryInt("SELECT COUNT(*) FROM File2Label"), 0);
  EXPECT_EQ(fx_.QueryInt("SELECT COUNT(*) FROM FileLabel WHERE FileLabelId=1"), 0);
  // The child keeps parent id 1 although that row is gone; deleting a label does not move its
  // children.
  EXPECT_EQ(fx_.QueryInt("SELECT FFileLabel FROM FileLabel WHERE FileLabelId=2"), 1);
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(db_).count(1), 0u);
  // The file is unlabelled now and shows in its month.
  std::vector<FileLabel> labels;
  ASSERT_FALSE(db_.GetFileLabels(&labels));
  // Generated month labels follow the stored ones, so the file's month is the last entry.
  EXPECT_EQ(labels.back().LabelName, "2018-01");
  ASSERT_FALSE(db_.DeleteFileLabel(31337));  // no such row: no error

  // A device's full delete takes its upload mark and login with it.
  int64_t dev = 0;
  ASSERT_FALSE(db_.AddDeviceLabel(Device("Pixel", "A-1"), &dev));
  fx_.Link(dev, file);
  // The 'B-2' rows are controls: they must survive the delete of the device with UUID 'A-1'. The
  // literal 200000001 is the id dev has just received.
  ASSERT_FALSE(fx_.Exec(
      "INSERT INTO LastUploadFileTimestamp(FileLableId, ClientUUID) VALUES (200000001, 'A-1'), (7, 'B-2');"
      "INSERT INTO LocalClientLoginInfo(ClientName, ClientUUID) VALUES ('Pixel', 'A-1'), ('Other', 'B-2');"));
  ASSERT_FALSE(db_.DeleteDeviceNameLabel(dev));
  EXPECT_EQ(fx_.QueryInt("SELECT COUNT(*) FROM FileLabel WHERE FileLabelId=?", {dev}), 0);
  EXPECT_EQ(fx_.QueryText("SELECT group_concat(ClientUUID) FROM LastUploadFileTimestamp"), "B-2");
  EXPECT_EQ(fx_.QueryText("SELECT group_concat(ClientUUID) FROM LocalClientLoginInfo"), "B-2");
  EXPECT_EQ(fx_.QueryInt("SELECT COUNT(*) FROM File2Label WHERE FileLabelId=?", {dev}), 1);  // links stay
  std::string before = fx_.Dump();
  ASSERT_FALSE(db_.DeleteDeviceNameLabel(dev));  // absent: nothing happens
  EXPECT_EQ(fx_.Dump(), before);

  FileLabel byId;
  bool found = true;
  ASSERT_FALSE(db_.GetFileLabelbyId(2, &byId, &found));
  EXPECT_TRUE(found);
  EXPECT_EQ(byId.LabelName, "child");
  // A missing id is reported through found, not through the returned error.
  ASSERT_FALSE(db_.GetFileLabelbyId(dev, &byId, &found));
  EXPECT_FALSE(found);

  // Unlike AddFileLabel, this insert uses the caller's id, leaves IsCanDel at 0 instead of 1, and
  // does not touch the cache.
  ASSERT_FALSE(db_.InsertFileLableInfo({.FileLabelId = 9, .FFileLabel = 0, .LabelAttr = 1, .LabelType = 2,
                                        .LabelName = "inserted", .LabelDetail = "detail"}));
  EXPECT_EQ(fx_.QueryText("SELECT FFileLabel||'|'||LabelAttr||'|'||LabelType||'|'||LabelName||'|'||LabelDetail||'|'||IsCanDel FROM FileLabel WHERE FileLabelId=9"),
            "0|1|2|inserted|detail|0");
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(db_).count(9), 0u);
  EXPECT_TRUE(db_.InsertFileLableInfo({.FileLabelId = 9, .FFileLabel = 0, .LabelAttr = 1, .LabelType = 2,
                                       .LabelName = "twice", .LabelDetail = ""}));  // the id is taken
}

TEST_F(LabelEditTest, FailedDeleteRollsBackAndKeepsTheCache) {
  fx_.AddLabel(1, 0, 0, "kept");
  int64_t file = fx_.AddFile("2018-01-01 10:00:00");
  fx_.Link(1, file);
  ASSERT_FALSE(db_.Refesh());
  // RAISE(ABORT) undoes only the failing statement and leaves an open transaction open. The links
  // deleted before it return only if DeleteFileLabel rolls the transaction back.
  ASSERT_FALSE(fx_.Exec(
      "CREATE TRIGGER keep BEFORE DELETE ON FileLabel BEGIN SELECT RAISE(ABORT, 'label is kept'); END;"));
  std::string before = fx_.Dump();
  testutil::LogCapture log;
  EXPECT_EQ(db_.DeleteFileLabel(1).message(), "label is kept");
  EXPECT_EQ(fx_.Dump(), before);  // the links deleted first came back
  // The cache entry may go only once the database delete has succeeded; otherwise the cache would
  // lack a label that is still stored.
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(db_).count(1), 1u);
  EXPECT_EQ(log.Messages(vlog::Level::ERROR), std::vector<std::string>{"DeleteFileLabel,exec:label is kept"});
}

TEST_F(LabelEditTest, DeviceDeleteFailingAtItsLastStepUndoesTheEarlierOnes) {
  fx_.AddLabel(200000001, 200000000, 16, "phone", "A-1");
  // The trigger blocks the login table, the last one to be cleared, so the label row and the
  // upload mark are already deleted when the error occurs.
  ASSERT_FALSE(fx_.Exec(
      "INSERT INTO LastUploadFileTimestamp(FileLableId, ClientUUID) VALUES (200000001, 'A-1');"
      "INSERT INTO LocalClientLoginInfo(ClientName, ClientUUID) VALUES ('phone', 'A-1');"
      "CREATE TRIGGER keep_login BEFORE DELETE ON LocalClientLoginInfo"
      " BEGIN SELECT RAISE(ABORT, 'login is kept'); END;"));
  ASSERT_FALSE(db_.Refesh());
  std::string before = fx_.Dump();
  testutil::LogCapture log;
  EXPECT_EQ(db_.DeleteDeviceNameLabel(200000001).message(), "login is kept");
  EXPECT_EQ(fx_.Dump(), before);  // the label row and the upload mark came back
  EXPECT_EQ(datalayer::VelmoraDBTestPeer::FileLabels(db_).count(200000001), 1u);
  // The caller gets the bare SQLite message, while the log entry puts the method and step in front
  // of it.
  EXPECT_EQ(log.Messages(vlog::Level::ERROR),
            std::vector<std::string>{"DeleteDeviceNameLabel,exec:login is kept"});
}

}  // namespace
