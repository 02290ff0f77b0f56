/*
 * Judges connections and body holders from facts passed in, reading no clock and keeping no state.
 * The picks are indices into the caller's vectors, so they mean something only while those keep
 * their order. PickSlowHolders needs two passes, since the slowest rate sets the limit the others
 * are held to.
 */
#include "platform/http/RoomPolicy.h"

#include <algorithm>
#include <numeric>

namespace platform::http {

RoomChoice PickConnectionToClose(const std::vector<ConnectionFacts>& conns) {
  RoomChoice out;
  std::optional<size_t> idle;
  std::optional<size_t> slow;
  auto slower = [&](size_t a, size_t b) {  // true when a goes before b
    const ConnectionFacts& x = conns[a];
    const ConnectionFacts& y = conns[b];
    // The tier outweighs the rate: a connection 600 ms old receiving 1 MB/s goes before one 100 ms
    // old that has sent nothing.
    auto tier = [](const ConnectionFacts& f) { return f.age >= kYoungConnection ? 0 : f.heard ? 1 : 2; };
    if (tier(x) != tier(y)) return tier(x) < tier(y);
    if (x.rate != y.rate) return x.rate < y.rate;
    return x.waiting > y.waiting;
  };
  for (size_t i = 0; i < conns.size(); ++i) {
    switch (conns[i].stage) {
      case Stage::kClosing:
        // Any candidate found so far is dropped: `close` stays empty.
        out.alreadyComing = true;
        return out;
      case Stage::kIdle:
        if (!idle || conns[i].waiting > conns[*idle].waiting) idle = i;
        break;
      case Stage::kIncomplete:
        if (!slow || slower(i, *slow)) slow = i;
        break;
      case Stage::kServing:
        break;
    }
  }
  out.close = idle ? idle : slow;
  return out;
}

double HolderRate(const HolderFacts& h) {
  // 5120 bytes received 20 ms after the grant are counted over 100 ms: 51200 bytes a second, not
  // 256000.
  const auto span = std::max(h.heldFor, kHolderRateSpan);
  return static_cast<double>(h.bytes) * 1000.0 / static_cast<double>(span.count());
}

std::vector<size_t> PickSlowHolders(const std::vector<HolderFacts>& holders, size_t needed, double fastestWaiting) {
  std::vector<size_t> slow;
  if (needed == 0 || holders.empty()) return slow;
  std::vector<double> rate(holders.size());
  double slowest = kSlowBodyRate;
  for (size_t i = 0; i < holders.size(); ++i) {
    rate[i] = HolderRate(holders[i]);
    slowest = std::min(slowest, rate[i]);
  }
  // With the slowest at 5 KiB/s the limit is 50 KiB/s; with the slowest at 0 the floor makes it 10
  // KiB/s.
  const double limit = std::min(kSlowBodyRate, kSlowBodySpread * std::max(slowest, kSlowBodyFloor));
  for (size_t i = 0; i < holders.size(); ++i) {
    if (rate[i] < limit && holders[i].heldFor >= kHolderRateSpan && rate[i] * kSlowBodySpread <= fastestWaiting) {
      slow.push_back(i);
    }
  }
  std::stable_sort(slow.begin(), slow.end(), [&](size_t a, size_t b) {
    if (rate[a] != rate[b]) return rate[a] < rate[b];
    return holders[a].heldFor > holders[b].heldFor;
  });
  size_t freed = 0;
  size_t n = 0;
  while (n < slow.size() && freed < needed) freed += holders[slow[n++]].share;
  slow.resize(n);
  return slow;
}

double RecentRate(const RateMarks& m, int64_t nowNs, std::chrono::milliseconds window) {
  const int64_t windowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(window).count();
  if (nowNs - m.lastReadNs >= windowNs) return 0;
  const int64_t span = std::max<int64_t>(nowNs - m.markAtNs, 1000000);  // at least 1 ms
  // A count below the mark gives 0 instead of wrapping the unsigned difference.
  const uint64_t bytes = m.received >= m.markBytes ? m.received - m.markBytes : 0;
  return static_cast<double>(bytes) * 1e9 / static_cast<double>(span);
}

}  // namespace platform::http
