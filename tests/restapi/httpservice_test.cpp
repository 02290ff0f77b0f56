#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "restapi/HttpService.h"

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
