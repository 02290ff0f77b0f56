/*
 * Checks the handler calls that describe the computer itself: pairing text, version and position.
 * The pairing test works through the shared HttpService instance, replacing its address source and
 * reading back its code, while the position test records logins through the database layer and
 * reads the result from the handler.
 */
#include <gtest/gtest.h>

#include <regex>

#include "restapi/HttpService.h"
#include "thriftservice/HandlerEnv.h"

namespace {

using handlertest::HandlerEnv;

// The pairing text carries the injected addresses and a fresh code on every
// call, which the device link keeps as its current code.
TEST(HandlerInfoTest, PairingTextAndVersion) {
  HandlerEnv env;
  restapi::HttpService& link = restapi::HttpService::GetInstance();
  link.selfIPs = [] { return std::vector<std::string>{"10.77.0.1", "192.168.5.9"}; };
  std::string first, second;
  ASSERT_FALSE(env.impl.GetAppLoginInfo(&first));
  ASSERT_FALSE(env.impl.GetAppLoginInfo(&second));
  // Dots and bars are escaped to match literally, and group 1 captures the code. regex_match must
  // consume the whole text, so nothing may follow the last semicolon.
  const std::regex form("V:1;IP:10\\.77\\.0\\.1\\|192\\.168\\.5\\.9;PORT:1012;RCODE:([0-9A-F]{32});");
  std::smatch m1, m2;
  ASSERT_TRUE(std::regex_match(first, m1, form)) << first;
  ASSERT_TRUE(std::regex_match(second, m2, form)) << second;
  EXPECT_NE(m1[1].str(), m2[1].str());
  EXPECT_EQ(link.CurrentRegCode(), m2[1].str());

  link.selfIPs = [] { return std::vector<std::string>{}; };
  ASSERT_FALSE(env.impl.GetAppLoginInfo(&first));
  // Without addresses the IP field stays, but empty. Only the prefix is compared, since the code
  // changes per call.
  EXPECT_EQ(first.rfind("V:1;IP:;PORT:1012;RCODE:", 0), 0u) << first;

  std::string version;
  env.impl.isLoadFile = true;
  ASSERT_FALSE(env.impl.GetServiceVersion(&version));
  EXPECT_EQ(version, "1.0.3.20180404");
}

// The position is that of the device whose latest login lies furthest back.
TEST(HandlerInfoTest, ComputerInfoTakesTheOldestLogin) {
  HandlerEnv env;
  std::optional<RPCService::ComputerInfo> pc;
  ASSERT_FALSE(env.impl.GetComputerInfo(&pc));
  EXPECT_EQ(pc->Lat, 0);
  ASSERT_FALSE(env.db.UpdateLoginInfo({.ClientName = "A", .ClientUUID = "uuid-a", .AuthCode = "code-a",
                                       .LoginTime = "2021-01-01 10:00:00", .Lat = 1000000, .Long = 2000000}));
  ASSERT_FALSE(env.db.UpdateLoginInfo({.ClientName = "B", .ClientUUID = "uuid-b", .AuthCode = "code-b",
                                       .LoginTime = "2021-01-02 10:00:00", .Lat = -31950000,
                                       .Long = 115860000}));
  // This moves A's latest login to 3 January, leaving B's 2 January as the oldest of the two,
  // although A also has the earliest login overall.
  ASSERT_FALSE(env.db.UpdateLoginInfo({.ClientName = "A", .ClientUUID = "uuid-a", .AuthCode = "code-a2",
                                       .LoginTime = "2021-01-03 10:00:00", .Lat = 1000000, .Long = 2000000}));
  ASSERT_FALSE(env.impl.GetComputerInfo(&pc));
  EXPECT_FALSE(pc->PCUUID.empty());
  EXPECT_EQ(pc->Lat, -31950000);
  EXPECT_EQ(pc->Long, 115860000);
}

}  // namespace
