// TwinCopy: copies between records whose fields are paired by a table.
//
// The table is a tuple of Twin entries, each pairing a member of an RPC record
// with the member of the same name in its catalogue twin. CopyTwins copies
// every pair of the two record types concerned, in either direction, into the
// record it was given: an int64_t going into an int32_t keeps its low 32 bits,
// read as signed; other integers are assigned (an int32_t going into an
// int64_t is widened with its sign); a catalogue code (an enum over int64_t)
// counts as its integer, whatever its value; texts are copied, or moved when the
// source record is an rvalue. Members the table does not pair keep the values
// the given record held. All of it is resolved at compile time.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace thriftservice {

// The low 32 bits of `v`, as a signed value (4,294,967,297 -> 1).
inline int32_t Narrow(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

template <typename RpcMember, typename TwinMember>
struct Twin {
  RpcMember rpc;
  TwinMember twin;
};
// Spelled out for compilers without deduction for aggregates (clang before 17).
template <typename RpcMember, typename TwinMember>
Twin(RpcMember, TwinMember) -> Twin<RpcMember, TwinMember>;

namespace twin_detail {

template <typename M>
struct Owner;
template <typename R, typename T>
struct Owner<T R::*> {
  using type = R;
};

template <typename To, typename From>
void Put(To& to, From&& from) {
  using Src = std::remove_cvref_t<From>;
  if constexpr (std::is_enum_v<Src>) {
    Put(to, static_cast<std::underlying_type_t<Src>>(from));
  } else if constexpr (std::is_enum_v<To>) {
    to = static_cast<To>(static_cast<std::underlying_type_t<To>>(from));
  } else if constexpr (std::is_same_v<To, int32_t> && std::is_same_v<Src, int64_t>) {
    to = Narrow(from);
  } else {
    to = std::forward<From>(from);
  }
}

template <typename Out, typename In, typename T>
void CopyOne(Out& out, In&& in, const T& t) {
  using Rpc = typename Owner<decltype(t.rpc)>::type;
  using Cat = typename Owner<decltype(t.twin)>::type;
  using Src = std::remove_cvref_t<In>;
  if constexpr (std::is_same_v<Out, Rpc> && std::is_same_v<Src, Cat>) {
    Put(out.*t.rpc, std::forward<In>(in).*t.twin);
  } else if constexpr (std::is_same_v<Out, Cat> && std::is_same_v<Src, Rpc>) {
    Put(out.*t.twin, std::forward<In>(in).*t.rpc);
  }
}

}  // namespace twin_detail

// Every paired field of `*out` taken from `in`; texts are assigned, so they
// keep the buffers `*out` had. Each pair touches a member of its own, so an
// rvalue `in` gives up each text once.
template <typename... T, typename In, typename Out>
void CopyTwinsInto(const std::tuple<T...>& table, In&& in, Out* out) {
  std::apply([&](const T&... t) { (twin_detail::CopyOne(*out, std::forward<In>(in), t), ...); }, table);
}

// `out` with every paired field taken from `in`.
template <typename... T, typename In, typename Out>
Out CopyTwins(const std::tuple<T...>& table, In&& in, Out out) {
  CopyTwinsInto(table, std::forward<In>(in), &out);
  return out;
}

}  // namespace thriftservice
