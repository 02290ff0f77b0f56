// TMapSink: where a handler puts the entries of a map it answers with, one by
// one as it produces them, so that a long map goes into the reply without a
// copy of every value first.
//
// The entries form a map from i32 keys, in ascending key order:
// - a key above the last one adds an entry;
// - a key equal to the last one replaces that entry's value, as a later
//   insertion into a std::map would;
// - a key below the last one is refused: Put keeps nothing and answers false.
//   A producer whose keys may come out of order then calls Clear and puts its
//   entries again, sorted.
// Every sink keeps these rules, so a producer tested against TMapCollector
// writes the same map into a reply (TMapWriter, TCodec.h).
//
// A sink is used by the one thread that produces the map.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>

#include "platform/base/Error.h"

namespace platform::thrift {

template <typename V>
class TMapSink {
 public:
  virtual ~TMapSink() = default;
  [[nodiscard]] virtual bool Put(int32_t key, const V& value) = 0;
  // Forgets every entry put so far.
  virtual void Clear() = 0;
};

// A sink that gathers the entries in a std::map.
template <typename V>
class TMapCollector final : public TMapSink<V> {
 public:
  bool Put(int32_t key, const V& value) override {
    if (!entries_.empty()) {
      auto last = std::prev(entries_.end());
      if (key < last->first) return false;
      if (key == last->first) {
        last->second = value;
        return true;
      }
    }
    entries_.emplace_hint(entries_.end(), key, value);
    return true;
  }
  void Clear() override { entries_.clear(); }

  std::map<int32_t, V>& entries() { return entries_; }

 private:
  std::map<int32_t, V> entries_;
};

// The value of a result field whose map is produced while the reply is
// written: `produce` puts the entries into the sink it is given. An error it
// returns ends the map; the caller decides what becomes of the reply.
template <typename V>
struct TMapStream {
  std::function<Error(TMapSink<V>*)> produce;
};

}  // namespace platform::thrift
