// Megabytes of text from a phone in the fields that the routes log or print:
// the log and the standard output grow by a few KiB, every record and every
// printed line stays one line, and the quoted part reads as the helper
// quotes it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/log/Log.h"
#include "platform/log/LogFormat.h"
#include "platform/log/Quote.h"
#include "restapi/LinkFixture.h"
#include "support/LogCapture.h"

namespace {

using linktest::Answer;
using linktest::LinkFixture;

// `size` bytes of text: plain, or full of what a log line must not hold
// (line ends, a made-up record, terminal escapes, backslashes), as valid
// UTF-8 so that the JSON is valid.
std::string Text(size_t size, bool hostile) {
  const std::string unit = hostile ? "x\n[FORGED] [EROR] (Init:1) gone\r\x1B[2J\t\\\xC3\xA9\x7F " : "ABCDEFGH";
  std::string s;
  s.reserve(size + unit.size());
  while (s.size() < size) s += unit;
  s.resize(size);
  return s;
}

// The body {"k1":"v1",...} with the values JSON-escaped.
std::string Body(const std::vector<std::pair<std::string, std::string>>& fields) {
  nlohmann::ordered_json j = nlohmann::ordered_json::object();
  for (const auto& [k, v] : fields) j[k] = v;
  return j.dump();
}

size_t LogBytes(const std::vector<vlog::LogRecord>& records) {
  size_t n = 0;
  for (const vlog::LogRecord& r : records) n += vlog::FormatLogRecord(vlog::kDefaultFormat, r).size();
  return n;
}

TEST(HostileTextTest, SixteenMiBInLoggedFieldsGrowLogAndOutputByAFewKiBInSingleLines) {
  constexpr size_t kBig = 16u << 20;
  testutil::LogCapture logs;
  LinkFixture f;
  (void)f.Pair();  // a pairing code exists; the phone does not know it

  size_t outBytes = 0, outLines = 0, calls = 0;
  std::string out;
  for (int round = 0; round < 4; ++round) {
    const bool hostile = round % 2 == 1;
    const std::string big = Text(kBig, hostile);
    const std::string eighth = Text(kBig / 8, hostile);
    struct Call {
      const char* path;
      std::string body;
    };
    const Call calls_[] = {
        {"/uploadquery", Body({{"SvrUUID", big}, {"AuthCode", "A"}})},
        {"/uploadrequest", Body({{"SvrUUID", big}, {"AuthCode", "A"}})},
        {"/file", Body({{"SvrUUID", big}, {"AuthCode", "A"}})},
        {"/auth", Body({{"RegCode", "0123456789ABCDEF0123456789ABCDEF"}, {"DeviceName", big}, {"DeviceUUID", big}})},
        {"/manlogo", Body({{"platform", eighth}, {"arch", eighth}, {"ostype", eighth}, {"osrelease", eighth},
                           {"vlclient", eighth}, {"pcuuid", eighth}, {"lat", eighth}, {"long", eighth}})},
    };
    for (const Call& c : calls_) {
      testing::internal::CaptureStdout();
      Answer a = f.Call("POST", c.path, c.body);
      vlog::Flush();  // printed lines go through the output queue
      const std::string printed = testing::internal::GetCapturedStdout();
      EXPECT_EQ(a.status, 200u) << c.path << " " << a.body.substr(0, 200);
      outBytes += printed.size();
      for (char ch : printed) outLines += ch == '\n';
      out += printed;
      ++calls;
    }
    if (round == 1) {
      // The quoted part as the helper makes it, in the system's own texts.
      EXPECT_TRUE(logs.Has(vlog::Level::ERROR, "LastUploadFileDateQuery REST_SVRUUIDERR:" + vlog::Quote(big)));
      EXPECT_TRUE(logs.Has(vlog::Level::DEBUG, "LocalLogin, DeviceName:" + vlog::Quote(big) +
                                                   ",DeviceUUID:" + vlog::Quote(big)));
      const std::string q = vlog::Quote(eighth);
      EXPECT_NE(out.find("{" + q + " " + q + " " + q + " " + q + " " + q + " " + q + " " + q + " " + q + "}\n"),
                std::string::npos);
    }
  }
  const std::vector<vlog::LogRecord> records = logs.Records();
  EXPECT_GE(records.size(), 4u * 5);
  for (const vlog::LogRecord& r : records) {
    EXPECT_EQ(r.message.find_first_of("\r\n"), std::string::npos) << r.message.substr(0, 300);
    EXPECT_LE(r.message.size(), vlog::kRecordMax);
  }
  // 20 requests with 400 MiB of text: a few KiB of log and output.
  EXPECT_LE(LogBytes(records), 32u << 10);
  EXPECT_LE(outBytes, 32u << 10);
  EXPECT_EQ(outLines, 4u);  // one line per "/manlogo" call
  EXPECT_EQ(calls, 20u);
}

}  // namespace
