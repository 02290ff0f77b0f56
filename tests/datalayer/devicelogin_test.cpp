// Device logins: one row per device across logins with the latest auth code,
// the position of the device whose latest login lies furthest back, the
// lookups and the delete, and auth codes kept out of every log record.
#include <gtest/gtest.h>

#include <mutex>

#include "datalayer/database.h"
#include "platform/log/LogWriter.h"
#include "platform/log/Logger.h"
#include "support/CatalogueFixture.h"

namespace {

using datalayer::LocalAuthInfo;
using datalayer::VelmoraDB;
using testutil::CatalogueFixture;

// The tests write logins through VelmoraDB and read the stored rows through the fixture on the
// same file, so what is stored and what the lookups answer are checked apart. LoginCatalogue ties
// the two together; fx has to be declared before db, which opens its path in the constructor and
// is destroyed first. An Error is true on failure, so ASSERT_FALSE means the call worked. Failures
// are provoked by changing the schema through the fixture, with a trigger or a renamed table. The
// last test routes the log into a string and searches it for auth codes.
struct LoginCatalogue {
  CatalogueFixture fx;
  VelmoraDB db;
  LoginCatalogue() { EXPECT_FALSE(db.Init(fx.path())); }
  std::string Rows() {
    // The inner ORDER BY puts the rows in Id order. A NULL in any column makes that row's whole
    // text NULL and group_concat skips it, so this suits only tables without NULLs. An empty table
    // reads as "".
    return fx.QueryText(
        "SELECT group_concat(Id||'|'||ClientName||'|'||ClientUUID||'|'||AuthCode||'|'||LoginTime||"
        "'|'||Lat||'|'||Long, ';') FROM (SELECT * FROM LocalClientLoginInfo ORDER BY Id)");
  }
};

TEST(DeviceLoginTest, OneRowPerDeviceHoldsItsLatestLogin) {
  LoginCatalogue cat;
  ASSERT_FALSE(cat.db.UpdateLoginInfo({.ClientName = "Pixel", .ClientUUID = "dev-1", .AuthCode = "AUTH-1",
                                       .LoginTime = "2024-01-01 08:00:00", .Lat = 39900001,
                                       .Long = 116400002}));
  EXPECT_EQ(cat.Rows(), "1|Pixel|dev-1|AUTH-1|2024-01-01 08:00:00|39900001|116400002");
  // A later login with another name and no position: the name and id stay.
  ASSERT_FALSE(cat.db.UpdateLoginInfo({.ClientName = "Renamed", .ClientUUID = "dev-1", .AuthCode = "AUTH-2",
                                       .LoginTime = "2024-02-02 09:00:00", .Lat = 0, .Long = 0}));
  ASSERT_FALSE(cat.db.UpdateLoginInfo({.ClientName = "Tab", .ClientUUID = "dev-2", .AuthCode = "AUTH-3",
                                       .LoginTime = "2024-03-03 10:00:00", .Lat = -1, .Long = -2}));
  // The second login for dev-1 replaced code, time and position in row 1. Its zeros overwrote
  // 39900001 and 116400002: a position of 0 is stored like any other and does not keep the old
  // one.
  EXPECT_EQ(cat.Rows(),
            "1|Pixel|dev-1|AUTH-2|2024-02-02 09:00:00|0|0;"
            "2|Tab|dev-2|AUTH-3|2024-03-03 10:00:00|-1|-2");

  std::vector<LocalAuthInfo> all;
  ASSERT_FALSE(cat.db.LoadLoginInfo(&all));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Id, 1);
  EXPECT_EQ(all[0].ClientName + all[0].ClientUUID + all[0].AuthCode + all[0].LoginTime,
            "Pixeldev-1AUTH-22024-02-02 09:00:00");

  struct Probe {
    const char* value;
    bool byUUID, want;
  };
  // AUTH-1 must miss because AUTH-2 overwrote it, and dev-1 must miss as an auth code because each
  // lookup searches its own column.
  for (const Probe& p : {Probe{"dev-2", true, true}, Probe{"dev-9", true, false},
                         Probe{"AUTH-2", false, true}, Probe{"AUTH-1", false, false},
                         Probe{"dev-1", false, false}}) {
    // Starting from the opposite of the expected answer catches a lookup that never sets its
    // output.
    bool found = !p.want;
    Error err = p.byUUID ? cat.db.GetLoginInfoByDeviceUUID(p.value, &found)
                         : cat.db.GetLoginInfoByAuthCode(p.value, &found);
    ASSERT_FALSE(err) << p.value;
    EXPECT_EQ(found, p.want) << p.value;
  }

  ASSERT_FALSE(cat.db.DeleteLoginInfo("dev-1"));
  // Deleting a device that has no row is not an error and leaves the others alone.
  ASSERT_FALSE(cat.db.DeleteLoginInfo("dev-9"));
  EXPECT_EQ(cat.Rows(), "2|Tab|dev-2|AUTH-3|2024-03-03 10:00:00|-1|-2");
}

TEST(DeviceLoginTest, LocationIsThatOfTheDeviceWhoseLatestLoginIsOldest) {
  LoginCatalogue cat;
  // The outputs start at 5 to show that an empty table sets them to 0 and still succeeds.
  int64_t lat = 5, lng = 5;
  ASSERT_FALSE(cat.db.GetLocationFromLoginfo(&lat, &lng));
  EXPECT_EQ(lat, 0);
  EXPECT_EQ(lng, 0);
  // The vector starts with one entry, so loading has to clear it and not just append.
  std::vector<LocalAuthInfo> all(1);
  ASSERT_FALSE(cat.db.LoadLoginInfo(&all));
  EXPECT_TRUE(all.empty());

  // Device A logged in first of all, but again last; B's only login is older.
  ASSERT_FALSE(cat.db.UpdateLoginInfo({.ClientName = "A", .ClientUUID = "a", .AuthCode = "c1",
                                       .LoginTime = "2021-01-01 00:00:00", .Lat = 1, .Long = 2}));
  ASSERT_FALSE(cat.db.UpdateLoginInfo({.ClientName = "B", .ClientUUID = "b", .AuthCode = "c2",
                                       .LoginTime = "2022-06-01 00:00:00", .Lat = 30, .Long = 40}));
  ASSERT_FALSE(cat.db.UpdateLoginInfo({.ClientName = "C", .ClientUUID = "c", .AuthCode = "c3",
                                       .LoginTime = "2023-01-01 00:00:00", .Lat = 50, .Long = 60}));
  ASSERT_FALSE(cat.db.UpdateLoginInfo({.ClientName = "A", .ClientUUID = "a", .AuthCode = "c4",
                                       .LoginTime = "2024-01-01 00:00:00", .Lat = 7, .Long = 8}));
  // The stored times are now A 2024, B 2022 and C 2023, so B's 30 and 40 win. Choosing by lowest
  // Id, or by who logged in first of all, would give A's 7 and 8.
  ASSERT_FALSE(cat.db.GetLocationFromLoginfo(&lat, &lng));
  EXPECT_EQ(lat, 30);
  EXPECT_EQ(lng, 40);
}

TEST(DeviceLoginTest, FailuresAreReturnedAndWriteNothingFurther) {
  LoginCatalogue cat;
  // The device is new, so its login is an insert and meets this trigger. RAISE(ABORT) undoes the
  // statement and hands its text back as the engine's message.
  ASSERT_FALSE(cat.fx.Exec("CREATE TRIGGER refuse BEFORE INSERT ON LocalClientLoginInfo BEGIN "
                           "SELECT RAISE(ABORT, 'refused by test'); END"));
  Error err = cat.db.UpdateLoginInfo({.ClientName = "A", .ClientUUID = "a", .AuthCode = "c1",
                                      .LoginTime = "2021-01-01 00:00:00", .Lat = 1, .Long = 2});
  EXPECT_NE(err.message().find("refused by test"), std::string::npos) << err.message();
  EXPECT_EQ(cat.Rows(), "");
  ASSERT_FALSE(cat.fx.Exec("ALTER TABLE LocalClientLoginInfo RENAME TO Gone"));
  // With the table gone every call below fails. The outputs start with stale values to show that a
  // failure resets them too, so a caller never sees an old answer beside an error.
  std::vector<LocalAuthInfo> all(1);
  EXPECT_TRUE(cat.db.LoadLoginInfo(&all));
  EXPECT_TRUE(all.empty());
  int64_t lat = 5, lng = 5;
  EXPECT_TRUE(cat.db.GetLocationFromLoginfo(&lat, &lng));
  EXPECT_EQ(lat + lng, 0);
  bool found = true;
  EXPECT_TRUE(cat.db.GetLoginInfoByDeviceUUID("a", &found));
  EXPECT_FALSE(found);
}

// A supplied catalogue may hold NULLs: they read as 0 or empty, and a row
// whose LoginTime is NULL still counts as the device's row.
TEST(DeviceLoginTest, NullValuesReadAsZeroAndTheRowStillCounts) {
  LoginCatalogue cat;
  // The table is rebuilt so that all columns but Id accept NULL, and its one row has only a
  // ClientUUID.
  ASSERT_FALSE(cat.fx.Exec(
      "DROP TABLE LocalClientLoginInfo; CREATE TABLE LocalClientLoginInfo (Id INTEGER PRIMARY KEY "
      "AUTOINCREMENT, ClientName TEXT, ClientUUID TEXT, AuthCode TEXT, LoginTime TEXT, Lat INTEGER, "
      "Long INTEGER); INSERT INTO LocalClientLoginInfo(ClientName, ClientUUID) VALUES (NULL, "
      "'dev-n')"));
  int64_t lat = 5, lng = 5;
  ASSERT_FALSE(cat.db.GetLocationFromLoginfo(&lat, &lng));
  EXPECT_EQ(lat + lng, 0);
  std::vector<LocalAuthInfo> all;
  ASSERT_FALSE(cat.db.LoadLoginInfo(&all));
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].Id, 1);
  EXPECT_EQ(all[0].ClientName + all[0].AuthCode + all[0].LoginTime, "");
  EXPECT_EQ(all[0].ClientUUID, "dev-n");
  bool found = false;
  // The lookup must go by whether a row exists, not by whether its LoginTime has a value.
  ASSERT_FALSE(cat.db.GetLoginInfoByDeviceUUID("dev-n", &found));
  EXPECT_TRUE(found);
  ASSERT_FALSE(cat.db.UpdateLoginInfo({.ClientName = "N", .ClientUUID = "dev-n", .AuthCode = "c",
                                       .LoginTime = "2024-01-01 00:00:00", .Lat = 3, .Long = 4}));
  // The row was updated in place: Id stays 1 and the name stays NULL, though the login sent "N".
  // Had the NULL time made the device look new, a second row would appear. ifnull keeps the NULL
  // name from blanking the whole text.
  EXPECT_EQ(cat.fx.QueryText("SELECT group_concat(Id||'|'||ifnull(ClientName,'NULL')||'|'||AuthCode"
                             "||'|'||Lat||'|'||Long) FROM LocalClientLoginInfo"),
            "1|NULL|c|3|4");
}

// Collects every record's text.
struct Captured {
  std::mutex mu;  // guards text
  std::string text;
};
// The writer does not own the Captured it appends to, so that object must outlive the time the
// writer is installed.
class CaptureWriter : public vlog::LogWriter {
 public:
  explicit CaptureWriter(Captured* c) : c_(c) {}
  void WriteRecord(const vlog::LogRecord& rec) override {
    std::lock_guard<std::mutex> lock(c_->mu);
    c_->text += rec.source + " " + rec.message + "\n";
  }

 private:
  Captured* c_;
};

TEST(DeviceLoginTest, NoLogRecordHoldsAnAuthCode) {
  LoginCatalogue cat;
  Captured captured;
  {
    std::vector<vlog::LogFilter> filters;
    // FINEST lets the detailed records through as well, since a code could leak at any level.
    filters.push_back(vlog::MakeFilter("all", vlog::Level::FINEST,
                                       std::make_unique<CaptureWriter>(&captured)));
    vlog::InstallFilters(std::move(filters));
  }
  // Every code used below begins with this text, so one search for its prefix covers them all,
  // whichever suffix a call added.
  const std::string code = "SECRETAUTHCODE0123456789ABCDEF00";
  ASSERT_FALSE(cat.db.UpdateLoginInfo({.ClientName = "Phone", .ClientUUID = "dev-1", .AuthCode = code,
                                       .LoginTime = "2024-01-01 08:00:00", .Lat = 1, .Long = 2}));
  // The first login inserted the row and this one updates it, so both write paths are logged.
  ASSERT_FALSE(cat.db.UpdateLoginInfo({.ClientName = "Phone", .ClientUUID = "dev-1", .AuthCode = code + "X",
                                       .LoginTime = "2024-01-02 08:00:00", .Lat = 1, .Long = 2}));
  bool found = false;
  ASSERT_FALSE(cat.db.GetLoginInfoByAuthCode(code + "X", &found));
  std::vector<LocalAuthInfo> all;
  ASSERT_FALSE(cat.db.LoadLoginInfo(&all));
  // Failing statements log the engine's message; the code must not ride along.
  ASSERT_FALSE(cat.fx.Exec("CREATE TRIGGER refuse BEFORE UPDATE ON LocalClientLoginInfo BEGIN "
                           "SELECT RAISE(ABORT, 'refused by test'); END"));
  // dev-1 has a row, so this login runs into the update trigger. The calls after the rename fail
  // on the missing table instead.
  EXPECT_TRUE(cat.db.UpdateLoginInfo({.ClientName = "Phone", .ClientUUID = "dev-1", .AuthCode = code + "Y",
                                      .LoginTime = "2024-01-03 08:00:00", .Lat = 1, .Long = 2}));
  ASSERT_FALSE(cat.fx.Exec("ALTER TABLE LocalClientLoginInfo RENAME TO Gone"));
  EXPECT_TRUE(cat.db.UpdateLoginInfo({.ClientName = "Phone", .ClientUUID = "dev-2", .AuthCode = code + "Z",
                                      .LoginTime = "2024-01-04 08:00:00", .Lat = 1, .Long = 2}));
  EXPECT_TRUE(cat.db.GetLoginInfoByAuthCode(code, &found));
  // Flushing first lets pending records reach the writer. The filters are then removed while
  // captured still exists, and the lock is taken only afterwards, because WriteRecord needs the
  // same mutex.
  vlog::Flush();
  vlog::InstallFilters({});

  std::lock_guard<std::mutex> lock(captured.mu);
  // These two matches prove that the capture worked for a normal and a failed login; without them
  // an empty log would pass the search for the code.
  EXPECT_NE(captured.text.find("UpdateLoginInfo,ClientName:Phone,ClientUUID:dev-1"),
            std::string::npos)
      << captured.text;
  EXPECT_NE(captured.text.find("refused by test"), std::string::npos) << captured.text;
  EXPECT_EQ(captured.text.find("SECRETAUTHCODE"), std::string::npos) << captured.text;
}

}  // namespace
