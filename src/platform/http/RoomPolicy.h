// Who makes room when the server is full: which connection is closed when
// the connection cap is reached and one more is waiting to be accepted, and
// which bodies yield their share when another body waits for the budget.
// Pure functions over facts the server gathers, tested as tables.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::http {

// What a connection is doing, as far as making room goes.
enum class Stage {
  kIdle,        // answered; waiting for the next request
  kIncomplete,  // its request (header or body) is still arriving, or waits for the budget
  kServing,     // its request is complete: being handled or answered
  kClosing,     // refused and lingering, or already chosen to make room
};

struct ConnectionFacts {
  Stage stage = Stage::kIdle;
  std::chrono::milliseconds age{0};       // since the accept
  std::chrono::milliseconds waiting{0};   // kIdle: since the answer; kIncomplete: since the request began
  double rate = 0;                        // bytes a second received lately (RecentRate)
  bool heard = false;                     // it has sent a byte since the accept
};

// Connections younger than this are judged only against each other: they
// have not had the time to send.
inline constexpr std::chrono::milliseconds kYoungConnection{500};

// The connection to close so that one more can be accepted, or none when
// every connection is being served. In order: one already closing (its
// place comes back by itself: nothing more is closed); else the one idle
// longest; else, among requests still arriving, the one receiving the
// slowest lately, the oldest request first on a tie; young connections
// come after the others, and young ones not yet heard from last of all.
struct RoomChoice {
  std::optional<size_t> close;  // index into the facts
  bool alreadyComing = false;   // a connection is closing: wait for it instead
};
RoomChoice PickConnectionToClose(const std::vector<ConnectionFacts>& conns);

struct HolderFacts {
  size_t share = 0;                        // the budget it holds
  std::chrono::milliseconds heldFor{0};    // since its share was granted
  uint64_t bytes = 0;                      // body bytes received since then
};

// How fast a holder has sent since its share was granted: its bytes over
// the time since, counted as at least kHolderRateSpan. The length it
// declared earns nothing. A holder granted less than kHolderRateSpan ago has
// had no time to send (its first bytes may not have been read yet): it is
// not judged yet, though its rate counts as the slowest one's would.
inline constexpr std::chrono::milliseconds kHolderRateSpan{100};
double HolderRate(const HolderFacts& h);

// A holder sending at kSlowBodyRate or faster never yields. Below it, only
// holders within kSlowBodySpread times the slowest holder's rate may yield
// (that rate counted as at least kSlowBodyFloor): so a holder never yields
// while another sends at under a tenth of its rate, and a phone at
// 100 KiB/s keeps its share while any holder sends under 10 KiB/s.
inline constexpr double kSlowBodyRate = 256 * 1024;
inline constexpr double kSlowBodySpread = 10;
inline constexpr double kSlowBodyFloor = 1024;

// The holders that yield to bodies that wait, slowest first (on a tie the
// one holding longest first), until their shares cover `needed` bytes
// (fewer when not enough may yield). Every holder is judged once it has
// held its share for kHolderRateSpan, however it compares with others in
// age. A holder yields only to a waiting body that arrives at least
// kSlowBodySpread times as fast as it sends (`fastestWaiting`: the fastest
// waiting body's bytes arrived over its wait, BodyBudget::FastestWaiting):
// a body that has sent next to nothing never cuts a phone's upload short.
// None when `needed` is 0.
std::vector<size_t> PickSlowHolders(const std::vector<HolderFacts>& holders, size_t needed, double fastestWaiting);

// A connection's receive rate from two marks: the bytes it had received at
// `markAt` and now. Zero when nothing arrived for `window`.
struct RateMarks {
  int64_t markAtNs = 0;
  uint64_t markBytes = 0;
  int64_t lastReadNs = 0;
  uint64_t received = 0;
};
double RecentRate(const RateMarks& m, int64_t nowNs, std::chrono::milliseconds window);

}  // namespace platform::http
