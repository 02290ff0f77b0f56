// Upload marks: one row per device, every field in its own column, texts
// stored and returned exactly, and devices independent of each other.
#include <gtest/gtest.h>

#include "datalayer/database.h"
#include "support/CatalogueFixture.h"

namespace {

using datalayer::VelmoraDB;
using testutil::CatalogueFixture;

// Starts with values no read answers, so that a field left unset shows.
struct Mark {
  datalayer::UploadMark row{.FileLableId = -1, .ClientUUID = "?", .AlbumName = "?", .LastFileTimestamp = "?",
                            .UploadTimestamp = "?"};
  // Starts true, so a read that finds nothing has to write false.
  bool found = true;
};

// Expects the read to succeed, whether or not the device has a row. It uses EXPECT because the
// ASSERT macros return without a value and so cannot stand in a function that returns one.
Mark Read(VelmoraDB& db, const std::string& uuid) {
  Mark m;
  Error err = db.GetLastUploadFileTimestamp(uuid, &m.row, &m.found);
  EXPECT_FALSE(err) << err.message();
  return m;
}

// The whole table as one text, with | between fields and ; between rows, in rowid order. In SQL a
// NULL makes the whole joined text NULL and group_concat skips it, so a row with a NULL in one of
// these columns would be missing from the result.
std::string Rows(CatalogueFixture& fx) {
  return fx.QueryText(
      "SELECT group_concat(FileLableId||'|'||ClientUUID||'|'||AlbumName||'|'||LastFileTimestamp||"
      "'|'||UploadTimestamp, ';') FROM (SELECT * FROM LastUploadFileTimestamp ORDER BY rowid)");
}

TEST(UploadMarkTest, WritesInsertOnceThenReplaceInPlace) {
  CatalogueFixture fx;
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));

  // A device without a row is no error: found turns false and the -1 and "?" of Mark must have
  // been replaced by 0 and empty texts.
  Mark none = Read(db, "dev-u");
  EXPECT_FALSE(none.found);
  EXPECT_EQ(none.row.FileLableId, 0);
  EXPECT_EQ(none.row.ClientUUID + none.row.AlbumName, "");
  EXPECT_EQ(none.row.LastFileTimestamp + none.row.UploadTimestamp, "");

  // Distinct values in every field; digits stay texts.
  ASSERT_FALSE(db.UpdateLastUploadFileTimestamp({.FileLableId = 200000005, .ClientUUID = "dev-u",
                                                 .AlbumName = "album-a", .LastFileTimestamp = "000123",
                                                 .UploadTimestamp = "000456"}));
  // The leading zeros show that the timestamps never pass through a number, which would turn
  // 000123 into 123.
  EXPECT_EQ(Rows(fx), "200000005|dev-u|album-a|000123|000456");
  Mark m = Read(db, "dev-u");
  EXPECT_TRUE(m.found);
  EXPECT_EQ(m.row.FileLableId, 200000005);
  EXPECT_EQ(m.row.ClientUUID, "dev-u");
  EXPECT_EQ(m.row.AlbumName, "album-a");
  EXPECT_EQ(m.row.LastFileTimestamp, "000123");
  EXPECT_EQ(m.row.UploadTimestamp, "000456");

  // The label id changes together with the other fields, so the row to replace must be found by
  // its device, not by its label id.
  ASSERT_FALSE(db.UpdateLastUploadFileTimestamp({.FileLableId = 200000006, .ClientUUID = "dev-u",
                                                 .AlbumName = "album-b", .LastFileTimestamp = "1700000000000",
                                                 .UploadTimestamp = "1700000000001"}));
  // A second device adds a row of its own and must leave the row of dev-u as it is.
  ASSERT_FALSE(db.UpdateLastUploadFileTimestamp({.FileLableId = 200000007, .ClientUUID = "dev-v",
                                                 .AlbumName = "album-v", .LastFileTimestamp = "9",
                                                 .UploadTimestamp = "8"}));
  EXPECT_EQ(Rows(fx),
            "200000006|dev-u|album-b|1700000000000|1700000000001;200000007|dev-v|album-v|9|8");

  // A reset keeps the one row with its label id and empty timestamps.
  ASSERT_FALSE(db.UpdateLastUploadFileTimestamp({.FileLableId = 200000006, .ClientUUID = "dev-u",
                                                 .AlbumName = "dev-u", .LastFileTimestamp = "",
                                                 .UploadTimestamp = ""}));
  m = Read(db, "dev-u");
  EXPECT_TRUE(m.found);
  EXPECT_EQ(m.row.FileLableId, 200000006);
  EXPECT_EQ(m.row.LastFileTimestamp + m.row.UploadTimestamp, "");
  // The two bars after the album name enclose two empty timestamps. They are stored as empty
  // texts, since a NULL would have dropped the row from this listing.
  EXPECT_EQ(Rows(fx), "200000006|dev-u|dev-u||;200000007|dev-v|album-v|9|8");
}

TEST(UploadMarkTest, FailuresAreReturnedWithEmptyResults) {
  CatalogueFixture fx;
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  // The row has to exist first: the trigger below fires on UPDATE only, so the next write must be
  // one that replaces.
  ASSERT_FALSE(db.UpdateLastUploadFileTimestamp({.FileLableId = 1, .ClientUUID = "dev", .AlbumName = "a",
                                                 .LastFileTimestamp = "1", .UploadTimestamp = "2"}));
  ASSERT_FALSE(fx.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON LastUploadFileTimestamp BEGIN "
                       "SELECT RAISE(ABORT, 'refused by test'); END"));
  Error err = db.UpdateLastUploadFileTimestamp({.FileLableId = 2, .ClientUUID = "dev", .AlbumName = "b",
                                                .LastFileTimestamp = "3", .UploadTimestamp = "4"});
  // The database's own text only has to be part of the message, so words around it are allowed.
  EXPECT_NE(err.message().find("refused by test"), std::string::npos) << err.message();
  // A refused write changes no field at all, the label id included.
  EXPECT_EQ(Rows(fx), "1|dev|a|1|2");

  // With the table gone under its name, the read and the write must both report an error, here by
  // EXPECT_TRUE.
  ASSERT_FALSE(fx.Exec("ALTER TABLE LastUploadFileTimestamp RENAME TO Gone"));
  Mark m;
  EXPECT_TRUE(db.GetLastUploadFileTimestamp("dev", &m.row, &m.found));
  EXPECT_FALSE(m.found);
  // A failed read clears the row just as a missing device does, so a caller never sees values left
  // from before the call.
  EXPECT_EQ(m.row.FileLableId, 0);
  EXPECT_EQ(m.row.ClientUUID + m.row.AlbumName + m.row.LastFileTimestamp + m.row.UploadTimestamp, "");
  EXPECT_TRUE(db.UpdateLastUploadFileTimestamp({.FileLableId = 2, .ClientUUID = "new", .AlbumName = "b",
                                                .LastFileTimestamp = "3", .UploadTimestamp = "4"}));
}

// NULLs of a supplied catalogue read as 0 or empty, with found set; the write
// then replaces that row instead of adding a second one.
TEST(UploadMarkTest, NullValuesReadAsZeroWithFoundSet) {
  // The table is replaced before Init, so the database opens a catalogue whose columns carry no
  // constraints. The inserted row names only the device, which leaves the other four columns NULL.
  CatalogueFixture fx;
  ASSERT_FALSE(fx.Exec(
      "DROP TABLE LastUploadFileTimestamp; CREATE TABLE LastUploadFileTimestamp (FileLableId "
      "INTEGER, ClientUUID TEXT, AlbumName TEXT, LastFileTimestamp TEXT, UploadTimestamp TEXT); "
      "INSERT INTO LastUploadFileTimestamp(ClientUUID) VALUES ('dev')"));
  VelmoraDB db;
  ASSERT_FALSE(db.Init(fx.path()));
  Mark m = Read(db, "dev");
  EXPECT_TRUE(m.found);
  EXPECT_EQ(m.row.FileLableId, 0);
  EXPECT_EQ(m.row.AlbumName + m.row.LastFileTimestamp + m.row.UploadTimestamp, "");
  ASSERT_FALSE(db.UpdateLastUploadFileTimestamp({.FileLableId = 3, .ClientUUID = "dev", .AlbumName = "dev",
                                                 .LastFileTimestamp = "10", .UploadTimestamp = "11"}));
  EXPECT_EQ(Rows(fx), "3|dev|dev|10|11");
}

}  // namespace
