// Pairing and login ("/auth"), the device table and the stored logins across
// a restart, the upload marks, and the last-upload query ("/uploadquery");
// no pairing or auth code in any log record.
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <thread>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "restapi/LinkFixture.h"
#include "support/LogCapture.h"
#include "util/md5.h"
#include "util/svruuid.h"

namespace {

using linktest::Answer;
using linktest::LinkFixture;
using nlohmann::json;

// The cast matters: std::tolower is undefined for a negative value, which a plain char may hold.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Sends one login and returns the decoded answer. A refused login is still HTTP 200, with the
// outcome in "Result", so callers have to check that field themselves. The coordinates travel as
// text.
json Login(LinkFixture& f, const std::string& code, const std::string& device, const std::string& name = "Pixel",
           const std::string& lat = "", const std::string& lng = "") {
  json body = {{"Method", "auth"}, {"RegCode", code}, {"DeviceName", name}, {"DeviceUUID", device},
               {"Lat", lat},       {"Long", lng}};
  Answer a = f.Call("POST", "/auth", body.dump());
  EXPECT_EQ(a.status, 200u) << a.body;
  return json::parse(a.body);
}

// The device is found by the auth code alone: the "DeviceUUID" sent here matches no device, yet
// the tests get the date of the right one. The default identifier is the service's own; pass
// another to be refused with 54.
json Query(LinkFixture& f, const std::string& auth, int64_t reset = 0, const std::string& svr = util::GetSvrUUID()) {
  json body = {{"SvrUUID", svr}, {"AuthCode", auth}, {"DeviceUUID", "ignored"}, {"FReset", reset}};
  Answer a = f.Call("POST", "/uploadquery", body.dump());
  EXPECT_EQ(a.status, 200u) << a.body;
  return json::parse(a.body);
}

// Gives the stored logins as one text, in the order of their Id, with ";" between rows. In SQL a
// NULL column makes the whole joined row NULL, and group_concat skips it, so such a row would be
// missing from the text.
std::string LoginRows(LinkFixture& f) {
  return f.fx.QueryText(
      "SELECT group_concat(ClientName||'|'||ClientUUID||'|'||AuthCode||'|'||Lat||'|'||Long, ';') "
      "FROM (SELECT * FROM LocalClientLoginInfo ORDER BY Id)");
}

TEST(LocalLoginTest, PairingCodeRulesAndAuthCodes) {
  LinkFixture f;
  // Before any pairing code exists, every code fails, the empty one included.
  for (const char* code : {"", "00000000000000000000000000000000"}) {
    // The empty code is tried because it must not match the absence of a pairing code.
    json r = Login(f, code, "dev-1");
    EXPECT_EQ(r["Result"], 3) << code;
    EXPECT_EQ(r["AuthCode"], "");
    EXPECT_EQ(r["SvrVers"], "1.0.3.20180404");
    EXPECT_EQ(r["SvrUUID"], util::GetSvrUUID());
    EXPECT_EQ(r["Validity"], "");
  }
  const std::string code = f.Pair();
  json upper = Login(f, code, "dev-1");
  // The pairing code is compared without regard to case, but the auth code is the MD5 of the code
  // as sent followed by the device identifier. The two spellings therefore log in with different
  // auth codes.
  json lower = Login(f, Lower(code), "dev-1");
  EXPECT_EQ(upper["Result"], 0);
  EXPECT_EQ(upper["AuthCode"], util::GetStrMD5(code + "dev-1", true));
  EXPECT_EQ(lower["Result"], 0);
  EXPECT_EQ(lower["AuthCode"], util::GetStrMD5(Lower(code) + "dev-1", true));
  EXPECT_NE(upper["AuthCode"], lower["AuthCode"]);
  // Both auth codes work; a second login with the same code gives the same one.
  EXPECT_EQ(Query(f, upper["AuthCode"])["Result"], 0);
  EXPECT_EQ(Query(f, lower["AuthCode"])["Result"], 0);
  EXPECT_EQ(Login(f, code, "dev-1")["AuthCode"], upper["AuthCode"]);

  // A replaced code fails; the auth codes it gave stay accepted.
  const std::string newer = f.Pair();
  // The replaced code, the empty one, one character short (31) and one too long (33): only the
  // whole current code counts, not a part of it or a longer text that begins with it.
  for (const std::string& bad : {code, std::string(), newer.substr(1), newer + "0"}) {
    json r = Login(f, bad, "dev-1");
    EXPECT_EQ(r["Result"], 3) << bad.size();
    EXPECT_EQ(r["AuthCode"], "");
  }
  EXPECT_EQ(Query(f, upper["AuthCode"])["Result"], 0);
  EXPECT_EQ(Login(f, newer, "dev-1")["Result"], 0);
}

TEST(LocalLoginTest, OneStoredRowPerDeviceAndTheLoadAfterARestart) {
  LinkFixture f;
  // The mark is stored before the first login, so that the login has a label id and a date to pick
  // up.
  ASSERT_FALSE(f.db.UpdateLastUploadFileTimestamp({.FileLableId = 200000007, .ClientUUID = "dev-1",
                                                   .AlbumName = "dev-1", .LastFileTimestamp = "1520000000000",
                                                   .UploadTimestamp = "1520000000000"}));
  const std::string first = f.Pair();
  json a1 = Login(f, first, "dev-1", "Pixel", "1.005", "31.2304");
  EXPECT_EQ(Query(f, a1["AuthCode"])["LUFTimestamp"], "1520000000000");
  const std::string second = f.Pair();
  json a2 = Login(f, second, "dev-1", "Renamed", "-1.005", "x");
  json b = Login(f, second, "dev-2", "Tab", "nan", "1e300");
  // The second login of dev-1 replaced the auth code and the coordinates in its row but kept the
  // first name, "Pixel", and the row's place. Coordinates that are not usable numbers ("x", "nan",
  // "1e300") are stored as 0.
  EXPECT_EQ(LoginRows(f), "Pixel|dev-1|" + a2["AuthCode"].get<std::string>() + "|-1004999|0;Tab|dev-2|" +
                              b["AuthCode"].get<std::string>() + "|0|0");
  std::string time = f.fx.QueryText("SELECT LoginTime FROM LocalClientLoginInfo WHERE ClientUUID='dev-2'");
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << time;

  // An empty device identifier logs in but stores nothing.
  json anon = Login(f, second, "", "Nameless");
  EXPECT_EQ(anon["Result"], 0);
  EXPECT_EQ(Query(f, anon["AuthCode"])["Result"], 0);
  EXPECT_EQ(f.fx.QueryInt("SELECT count(*) FROM LocalClientLoginInfo"), 2);

  // After a restart only the stored auth codes work, with the stored date; the
  // pairing code is gone.
  f.Restart();
  // The row holds one auth code per device, and the second login overwrote this one; until the
  // restart it was still accepted from memory.
  EXPECT_EQ(Query(f, a1["AuthCode"])["Result"], 4);
  EXPECT_EQ(Query(f, anon["AuthCode"])["Result"], 4);
  json q = Query(f, a2["AuthCode"]);
  EXPECT_EQ(q["Result"], 0);
  EXPECT_EQ(q["LUFTimestamp"], "1520000000000");
  EXPECT_EQ(Query(f, b["AuthCode"])["Result"], 0);
  EXPECT_EQ(Login(f, second, "dev-1")["Result"], 3);
  const restapi::HttpServiceAuth entry = f.Device(a2["AuthCode"]);
  // Stops the test if the entry is not the one asked for, since the checks below would then say
  // nothing about the load.
  ASSERT_EQ(entry.AuthCode, a2["AuthCode"]);
  EXPECT_EQ(entry.DeviceLabelId, 200000007);
  EXPECT_EQ(entry.DeviceName, "Pixel");
  // The login time is in the table, as checked above, but the load does not fill it in.
  EXPECT_EQ(entry.LoginTime, "");
}

TEST(LocalLoginTest, LoginThatCannotBeStoredAnswers3WithTheCodeThatStillWorks) {
  LinkFixture f;
  // The trigger makes every insert into the login table fail, while the rest of the catalogue
  // keeps working.
  ASSERT_FALSE(f.fx.Exec("CREATE TRIGGER no_logins BEFORE INSERT ON LocalClientLoginInfo "
                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  const std::string code = f.Pair();
  json r = Login(f, code, "dev-1");
  // The same result as for a wrong pairing code; the difference is the auth code, which is filled
  // in here and empty there. The login lives in memory only, so the query below works until the
  // restart and gives 4 after it.
  EXPECT_EQ(r["Result"], 3);
  EXPECT_EQ(r["AuthCode"], util::GetStrMD5(code + "dev-1", true));
  EXPECT_EQ(Query(f, r["AuthCode"])["Result"], 0);
  f.Restart();
  EXPECT_EQ(Query(f, r["AuthCode"])["Result"], 4);
}

TEST(UploadQueryTest, ServerIdentifierThenAuthCodeThenTheDateAndItsReset) {
  LinkFixture f;
  ASSERT_FALSE(f.db.UpdateLastUploadFileTimestamp({.FileLableId = 200000003, .ClientUUID = "dev-1",
                                                   .AlbumName = "dev-1", .LastFileTimestamp = "1600000000000",
                                                   .UploadTimestamp = "1600000000000"}));
  json login = Login(f, f.Pair(), "dev-1");
  const std::string auth = login["AuthCode"];
  const std::string svr = util::GetSvrUUID();
  // Without a letter that changes case the next check would prove nothing.
  ASSERT_NE(Lower(svr), svr);

  EXPECT_EQ(Query(f, auth, 0, Lower(svr)), json::parse(R"({"LUFTimestamp":"","Result":54})"));
  // Both values are wrong and the answer is 54, not 4, so the server identifier is checked before
  // the auth code.
  EXPECT_EQ(Query(f, "wrong", 1, "wrong"), json::parse(R"({"LUFTimestamp":"","Result":54})"));
  // Unlike the pairing code, the auth code must match in case.
  EXPECT_EQ(Query(f, Lower(auth)), json::parse(R"({"LUFTimestamp":"","Result":4})"));
  // Sent as raw text to leave "FReset" out, which counts as no reset, and to compare the answer
  // byte for byte, field order included.
  EXPECT_EQ(f.Call("POST", "/uploadquery", R"({"SvrUUID":")" + svr + R"(","AuthCode":")" + auth + R"("})").body,
            R"({"LUFTimestamp":"1600000000000","Result":0})");
  // Any non-zero number is not enough: 2 leaves the date alone.
  EXPECT_EQ(Query(f, auth, 2)["LUFTimestamp"], "1600000000000");

  // A reset clears both timestamps and keeps the label id.
  EXPECT_EQ(Query(f, auth, 1), json::parse(R"({"LUFTimestamp":"","Result":0})"));
  EXPECT_EQ(Query(f, auth)["LUFTimestamp"], "");
  EXPECT_EQ(f.fx.QueryText("SELECT FileLableId||'|'||AlbumName||'|'||LastFileTimestamp||'|'||UploadTimestamp "
                           "FROM LastUploadFileTimestamp"),
            "200000003|dev-1||");
  f.Restart();
  // The date stays empty after the restart, so the reset reached the catalogue and not just the
  // table in memory.
  EXPECT_EQ(Query(f, auth)["LUFTimestamp"], "");

  // A device without a mark gets one at its reset, with label id 0.
  json other = Login(f, f.Pair(), "dev-9");
  EXPECT_EQ(Query(f, other["AuthCode"], 1)["Result"], 0);
  EXPECT_EQ(f.fx.QueryText("SELECT FileLableId||'|'||AlbumName FROM LastUploadFileTimestamp WHERE ClientUUID='dev-9'"),
            "0|dev-9");
}

TEST(UploadQueryTest, CatalogueThatFailedToOpen) {
  LinkFixture f(/*open=*/false);
  json login = Login(f, f.Pair(), "dev-1");
  EXPECT_EQ(login["Result"], 3);  // the login cannot be stored
  // The auth code is known in memory, so the query is accepted, and the reset is answered with 0
  // even though there is no open catalogue to keep it.
  EXPECT_EQ(Query(f, login["AuthCode"], 1), json::parse(R"({"LUFTimestamp":"","Result":0})"));
}

TEST(SecretsTest, NoPairingOrAuthCodeInAnyLogRecord) {
  // Starts before the fixture, so that records written while the service is set up are captured
  // too.
  testutil::LogCapture logs;
  LinkFixture f;
  std::vector<std::string> secrets;
  const std::string code = f.Pair();
  secrets.push_back(code);
  secrets.push_back(Lower(code));
  // Two spellings that log in and one code that is refused; for the last the auth code is empty,
  // and that empty text goes into the list as well.
  for (const std::string& c : {code, Lower(code), std::string("0123456789ABCDEF0123456789ABCDEF")}) {
    json r = Login(f, c, "dev-1", "Pixel", "1.5", "2.5");
    secrets.push_back(r["AuthCode"]);
    Query(f, r["AuthCode"], 1);
    Query(f, r["AuthCode"], 0, "other");
  }
  // Bodies that fail to decode with codes inside.
  for (const std::string& s : secrets) {
    // Four ways to fail with the code already read or being read: a missing closing brace, a code
    // without quotes, a string that never ends, and a wrong type in a later field.
    f.Call("POST", "/auth", R"({"RegCode":")" + s + R"(")");
    f.Call("POST", "/auth", R"({"RegCode":)" + s + "}");
    f.Call("POST", "/uploadquery", R"({"AuthCode":")" + s);
    f.Call("POST", "/uploadquery", R"({"AuthCode":")" + s + R"(","FReset":"1"})");
  }
  // The refused code must not be logged either.
  secrets.push_back("0123456789ABCDEF0123456789ABCDEF");
  const std::vector<vlog::LogRecord> records = logs.Records();
  // Guards against a capture that caught nothing, which would pass the loop below.
  ASSERT_GT(records.size(), 10u);
  for (const vlog::LogRecord& r : records) {
    for (const std::string& s : secrets) {
      // An empty text is found in every message, so the refused login's auth code would fail each
      // check.
      if (s.empty()) continue;
      EXPECT_EQ(r.message.find(s), std::string::npos) << r.message;
    }
  }
}

}  // namespace

namespace {

// Logins, queries with resets and new pairing codes from many threads at
// once: every answer is one of the two a single request could get, and the
// device table ends with every successful login.
TEST(LinkConcurrencyTest, LoginsQueriesAndNewCodesSideBySide) {
  LinkFixture f;
  // Logged in before the threads start, so its auth code must stay valid through all the code
  // changes.
  const std::string known = Login(f, f.Pair(), "dev-0")["AuthCode"];
  std::atomic<bool> stop{false};
  std::atomic<int> logins{0};
  std::vector<std::thread> threads;
  // This thread has to be the first in the list: it runs until told to stop, and the joins below
  // rely on its place.
  threads.emplace_back([&] {
    while (!stop.load()) f.Pair();
  });
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // The code may be replaced between reading it and logging in, so a refusal is a proper
        // answer here. Device names never repeat: thread 2 at step 5 uses "conc-2005", so each
        // success adds one device.
        json r = Login(f, f.link->CurrentRegCode(), "conc-" + std::to_string(t * 1000 + i));
        if (r["Result"] == 0) {
          ++logins;
        } else {
          EXPECT_EQ(r["Result"], 3);
          // An empty auth code shows that the pairing code was refused; a login that could not be
          // stored would carry one.
          EXPECT_EQ(r["AuthCode"], "");
        }
      }
    });
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        // Takes turns between a plain query and a reset, so reads and writes of the same mark
        // overlap.
        json q = Query(f, known, i % 2);
        EXPECT_EQ(q["Result"], 0);
      }
    });
  }
  // Joins the workers from index 1 first. Joining index 0 before the flag is set would wait for
  // ever.
  for (size_t i = 1; i < threads.size(); ++i) threads[i].join();
  stop = true;
  threads[0].join();
  EXPECT_GT(logins.load(), 0);
  // The extra one is dev-0, which logged in before the threads started.
  EXPECT_EQ(f.Devices(), static_cast<size_t>(logins.load()) + 1);
}

}  // namespace
