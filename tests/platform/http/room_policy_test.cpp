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

// Ages and waits are given in milliseconds, in that order; as both are plain ints, a swapped pair
// would still compile.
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
    // Index into `conns`, so the order of the connections in a case matters; empty when none is to
    // be closed.
    std::optional<size_t> close;
    bool coming;
  };
  // In each case, the rule that comes first is set against one that would pick otherwise. Among
  // the young, the unheard connection at index 0 has the lowest rate, 0, yet index 2 is expected:
  // being heard counts before being slow, and 90 is slower than 5000.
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
    // Compares optionals, so "none" is not mistaken for index 0.
    EXPECT_EQ(got.close, c.close) << c.name;
    EXPECT_EQ(got.alreadyComing, c.coming) << c.name;
  }
}

// A holder granted `heldMs` ago that has sent at `rate` bytes a second since.
HolderFacts H(size_t share, int heldMs, double rate) {
  // The rate becomes a byte count, rounded down: 900 bytes a second held for 5000 ms gives 4500
  // bytes. A holder of 0 ms has sent nothing whatever its rate.
  return HolderFacts{share, milliseconds(heldMs), static_cast<uint64_t>(rate * heldMs / 1000.0)};
}

TEST(RoomPolicyTest, HoldersThatYieldToAWaitingBody) {
  // A double because it scales rates; MiB stays an integer because it also fills `needed`, where a
  // double would not compile inside the table's braces.
  const double KiB = 1024;
  const size_t MiB = 1u << 20;
  // The mix of hostile hosts: 64 MiB shares trickling a byte a second,
  // some granted a moment ago; a phone's 6 MiB chunk at 100-200 KiB/s.
  const HolderFacts trickler = H(64 * MiB, 9000, 1), justGranted = H(64 * MiB, 150, 0);
  struct Case {
    std::string name;
    std::vector<HolderFacts> holders;
    // Bytes the yielding shares must add up to. With shares of 100 and 150 needed, one is too
    // little and the second reaches 200, so a third holder stays.
    size_t needed;
    // Indices into `holders` in the order they yield, slowest first; the vectors are compared
    // whole, so the order is checked too.
    std::vector<size_t> yield;
    double waiting = 1e9;  // the fastest waiting body: one sent at full speed
  };
  // Two limits of ten times meet here. Against the slowest holder: at 9 KiB/s the limit is 90, so
  // 100 is kept, while at 20 it is 200, so 150 may go. A slowest under 1 KiB/s counts as 1, and a
  // holder at exactly 10 KiB/s is kept. Against the waiting body the edge falls the other way: at
  // 200 KiB/s it moves a holder at exactly 20, not one at 21.
  const Case cases[] = {
      {"nothing needed", {H(100, 5000, 1)}, 0, {}},
      {"no holders", {}, 100, {}},
      {"the slowest first, until enough", {H(100, 5000, 900), H(100, 5000, 10), H(100, 5000, 1000)}, 150, {1, 0}},
      {"one is enough", {H(100, 5000, 10), H(100, 5000, 20)}, 100, {0}},
      {"at 256 KiB/s or faster: never", {H(100, 5000, kSlowBodyRate), H(100, 5000, 1e7)}, 100, {}},
      {"a phone at 100 KiB/s keeps its share while one trickles, though that is not enough",
       {H(6 * MiB, 20000, 100 * KiB), trickler}, 100 * MiB, {1}},
      {"a phone at 150 KiB/s against tricklers granted a moment ago",
       {justGranted, H(6 * MiB, 4000, 150 * KiB), justGranted}, 6 * MiB, {0}},
      {"a phone at 200 KiB/s, 8 tricklers, more needed than they hold",
       {trickler, trickler, H(6 * MiB, 3000, 200 * KiB), trickler, justGranted}, 512 * MiB, {4, 0, 1, 3}},
      {"a phone alone holding keeps its share against bodies that wait and trickle",
       {H(6 * MiB, 20000, 100 * KiB)}, 512 * MiB, {}, 2},
      {"tricklers yield to a trickler that waits: none is ten times slower",
       {trickler, H(6 * MiB, 20000, 100 * KiB), justGranted}, 512 * MiB, {2, 0}, 10},
      {"a waiting body ten times as fast as a holder, no faster: it yields",
       {H(100, 5000, 20 * KiB), H(100, 5000, 21 * KiB)}, 200, {0}, 200 * KiB},
      {"a phone granted 120 ms ago at 100 KiB/s", {H(6 * MiB, 120, 100 * KiB), trickler}, 6 * MiB, {1}},
      {"every holder is judged, however young: nothing sent in 150 ms", {H(100, 150, 0), H(100, 5000, 200 * KiB)}, 100, {0}},
      {"granted under 100 ms ago: not judged yet, but the slowest still protects the phone",
       {H(100, 50, 0), H(6 * MiB, 5000, 100 * KiB), H(100, 99, 0)}, 100, {}},
      {"a phone whose first bytes are not read yet keeps its share; the trickler yields",
       {H(6 * MiB, 0, 0), trickler}, 6 * MiB, {1}},
      {"on a tie the one holding longest first", {justGranted, H(64 * MiB, 4000, 0), justGranted}, 64 * MiB, {1}},
      {"within ten times the slowest: both may yield", {H(100, 5000, 20 * KiB), H(100, 5000, 150 * KiB)}, 200, {0, 1}},
      {"over ten times the slowest: kept", {H(100, 5000, 9 * KiB), H(100, 5000, 100 * KiB)}, 200, {0}},
      {"slow ones under 1 KiB/s: up to 10 KiB/s may yield",
       {H(100, 5000, 0), H(100, 5000, 9 * KiB), H(100, 5000, 10 * KiB)}, 300, {0, 1}},
      {"the declared length earns nothing: the slower goes first whatever its share",
       {H(64 * MiB, 5000, 50), H(1000, 5000, 40)}, 2000, {1, 0}},
      {"since the grant, not lately: 2.5 MiB in its first second, silent for 9 s; another at 100 KiB/s",
       {H(100, 10000, kSlowBodyRate), H(100, 10000, 100 * KiB)}, 100, {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(PickSlowHolders(c.holders, c.needed, c.waiting), c.yield) << c.name;
}

// The 100 ms floor keeps a fresh grant from looking fast: 100 bytes in 10 ms count as 1000 a
// second, not 10000. It also keeps a grant of 0 ms from dividing by zero.
TEST(RoomPolicyTest, HolderRateIsItsBytesSinceTheGrant) {
  EXPECT_DOUBLE_EQ(HolderRate(HolderFacts{1, milliseconds(4000), 8000}), 2000);
  EXPECT_DOUBLE_EQ(HolderRate(HolderFacts{1, milliseconds(10), 100}), 1000) << "over at least 100 ms";
  EXPECT_DOUBLE_EQ(HolderRate(HolderFacts{1, milliseconds(0), 0}), 0);
}

TEST(RoomPolicyTest, RecentRateFromTheOlderMark) {
  // Nanoseconds in a second, 64 bits wide because 14 * s would overflow 32.
  const int64_t s = 1000000000;
  struct Case {
    std::string name;
    // Two pairs of time and byte count, the older first.
    RateMarks m;
    int64_t now;
    double rate;
  };
  // The first case gives 5000 - 1000 bytes over 14 - 10 seconds, so 1000. In the second, the older
  // mark alone would give 3000, but the newer one is a full window of 2 s old, which makes the
  // rate 0. In the last, 10 bytes over the least time of 1 ms make 10000.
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
