// Who makes room: the connection closed at the cap, the holders that yield
// to a waiting body, and the receive rate both are judged by.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/http/RoomPolicy.h"

namespace {

using namespace platform::http;
using std::chrono::milliseconds;

ConnectionFacts C(Stage stage, int ageMs, int waitingMs, double rate, bool heard = true) {
  ConnectionFacts f;
  f.stage = stage;
  f.age = milliseconds(ageMs);
  f.waiting = milliseconds(waitingMs);
  f.rate = rate;
  f.heard = heard;
  return f;
}

TEST(RoomPolicyTest, ConnectionClosedAtTheCap) {
  struct Case {
    std::string name;
    std::vector<ConnectionFacts> conns;
    std::optional<size_t> close;
    bool coming;
  };
  const Case cases[] = {
      {"every one served: none", {C(Stage::kServing, 9000, 9000, 0), C(Stage::kServing, 5000, 10, 0)}, {}, false},
      {"one closing: wait for it",
       {C(Stage::kIdle, 9000, 9000, 0), C(Stage::kClosing, 100, 100, 0)}, {}, true},
      {"idle before incomplete, the idle longest",
       {C(Stage::kIncomplete, 9000, 9000, 0), C(Stage::kIdle, 3000, 100, 0), C(Stage::kIdle, 3000, 2000, 0)},
       2, false},
      {"the slowest request",
       {C(Stage::kIncomplete, 9000, 9000, 500), C(Stage::kIncomplete, 9000, 100, 20),
        C(Stage::kServing, 9000, 9000, 0)},
       1, false},
      {"same rate: the request waiting longest",
       {C(Stage::kIncomplete, 9000, 3000, 10), C(Stage::kIncomplete, 9000, 8000, 10)}, 1, false},
      {"a young one goes after every older one, however slow",
       {C(Stage::kIncomplete, 100, 100, 0), C(Stage::kIncomplete, 9000, 9000, 1e6)}, 1, false},
      {"young ones: the heard and slowest first, the unheard last",
       {C(Stage::kIncomplete, 10, 10, 0, false), C(Stage::kIncomplete, 300, 300, 5000),
        C(Stage::kIncomplete, 200, 200, 90)},
       2, false},
      {"only an unheard young one", {C(Stage::kIncomplete, 10, 10, 0, false), C(Stage::kServing, 10, 10, 0)}, 0,
       false},
  };
  for (const Case& c : cases) {
    RoomChoice got = PickConnectionToClose(c.conns);
    EXPECT_EQ(got.close, c.close) << c.name;
    EXPECT_EQ(got.alreadyComing, c.coming) << c.name;
  }
}

HolderFacts H(size_t share, int bodyMs, double rate) { return HolderFacts{share, milliseconds(bodyMs), rate}; }

TEST(RoomPolicyTest, HoldersThatYieldToAWaitingBody) {
  const double slow = kSlowBodyRate - 1;
  struct Case {
    std::string name;
    std::vector<HolderFacts> holders;
    size_t needed;
    std::vector<size_t> yield;
  };
  const Case cases[] = {
      {"nothing needed", {H(100, 5000, 1)}, 0, {}},
      {"the slowest first, until enough", {H(100, 5000, slow), H(100, 5000, 10), H(100, 5000, 1000)}, 150, {1, 2}},
      {"one is enough", {H(100, 5000, 10), H(100, 5000, 20)}, 100, {0}},
      {"at the rate or faster: never", {H(100, 5000, kSlowBodyRate), H(100, 5000, 1e7)}, 100, {}},
      {"not judged before 2 s", {H(100, 1999, 0), H(100, 2000, 5)}, 200, {1}},
      {"not enough slow ones: every slow one", {H(100, 9000, 1), H(100, 9000, 1e7)}, 500, {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(PickSlowHolders(c.holders, c.needed), c.yield) << c.name;
}

TEST(RoomPolicyTest, RecentRateFromTheOlderMark) {
  const int64_t s = 1000000000;
  struct Case {
    std::string name;
    RateMarks m;
    int64_t now;
    double rate;
  };
  const Case cases[] = {
      {"bytes since the mark over the time since it", {10 * s, 1000, 13 * s, 5000}, 14 * s, 1000},
      {"silent for the window: 0", {10 * s, 0, 11 * s, 9000}, 13 * s, 0},
      {"no bytes since the mark", {10 * s, 700, 11 * s, 700}, 12 * s, 0},
      {"a mark just set counts at least 1 ms", {10 * s, 0, 10 * s, 10}, 10 * s, 10000},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(RecentRate(c.m, c.now, milliseconds(2000)), c.rate) << c.name;
  }
}

}  // namespace
