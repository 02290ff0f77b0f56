#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "restapi/HttpService.h"
#include "restapi/LinkFixture.h"
#include "support/HttpTestClient.h"

namespace {

// Threads that ask first at the same moment all get the one object.
TEST(HttpServiceConcurrencyTest, GetInstanceMakesOneObject) {
  std::vector<restapi::HttpService*> seen(16, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&seen, i] { seen[i] = &restapi::HttpService::GetInstance(); });
  }
  for (std::thread& t : threads) t.join();
  for (restapi::HttpService* s : seen) EXPECT_EQ(s, seen[0]);
}

// Codes are 32 upper-case hexadecimal digits and never repeat; the latest
// replaces the stored one; the addresses are joined by "|".
TEST(HttpServiceTest, CreateAppLoginInfoMakesFreshCodes) {
  restapi::HttpService& link = restapi::HttpService::GetInstance();
  link.selfIPs = [] { return std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.3"}; };
  std::set<std::string> codes;
  restapi::AppLoginInfo info;
  for (int i = 0; i < 100; ++i) {
    ASSERT_FALSE(link.CreateAppLoginInfo(&info));
    ASSERT_TRUE(std::regex_match(info.RegCode, std::regex("[0-9A-F]{32}"))) << info.RegCode;
    codes.insert(info.RegCode);
  }
  EXPECT_EQ(codes.size(), 100u);
  EXPECT_EQ(info.IPs, "10.0.0.1|10.0.0.2|10.0.0.3");
  EXPECT_FALSE(info.SvrUUID.empty());
  EXPECT_EQ(link.CurrentRegCode(), info.RegCode);
}

}  // namespace

namespace {

// While a request holds clientInfosLock and every worker waits for it,
// "/check", "/manlogo" and the router's 404 are still answered at once; the
// waiting requests are answered once the lock is free.
TEST(HttpServiceConcurrencyTest, CheckAndManlogoAreAnsweredWhileRequestsWaitForTheLock) {
  linktest::LinkFixture f;
  f.link->listenHost = "127.0.0.1";
  f.link->limits.worker_threads = 2;
  ASSERT_TRUE(f.link->StartHttpService());
  const uint16_t port = f.link->WaitListening(std::chrono::seconds(5));
  ASSERT_NE(port, 0);
  const std::string query =
      R"({"Method":"q","SvrUUID":")" + restapi::ServerIdentifier() + R"(","AuthCode":"none","FReset":0})";
  std::vector<std::unique_ptr<testutil::HttpTestClient>> waiting;
  testutil::HttpAnswer a;
  {
    restapi::ClientInfosHold hold(*f.link);
    for (int i = 0; i < 4; ++i) {
      waiting.push_back(std::make_unique<testutil::HttpTestClient>(port));
      ASSERT_TRUE(waiting.back()->Send(testutil::RequestText("POST", "/uploadquery", query)));
    }
    testutil::HttpTestClient other(port);
    for (const char* path : {"/check", "/manlogo", "/nothing", "/check"}) {
      ASSERT_TRUE(other.Send(testutil::RequestText("POST", path, "{}")));
      ASSERT_TRUE(other.Read(&a, 2000)) << path;
      EXPECT_EQ(a.status, std::string(path) == "/nothing" ? 404 : 200) << path;
    }
    EXPECT_FALSE(waiting[0]->Read(&a, 100));
  }
  for (auto& c : waiting) {
    ASSERT_TRUE(c->Read(&a));
    EXPECT_EQ(a.body, R"({"LUFTimestamp":"","Result":4})");
  }
}

}  // namespace
