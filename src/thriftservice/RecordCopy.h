// Copies between the catalogue's records and the RPC records.
//
// Field by field between fields of the same name. A 64-bit catalogue integer
// going into a 32-bit RPC field keeps its low 32 bits, read as signed; a
// 32-bit RPC integer is widened with its sign. FileSize is 64-bit on both
// sides. Texts are copied unchanged. Where a method copies fewer fields, it
// adjusts the copy itself.
#pragma once

#include <cstdint>

#include "datalayer/records.h"
#include "thriftservice/RPCService/ttypes.h"

namespace thriftservice {

// The low 32 bits of `v`, as a signed value (4,294,967,297 -> 1).
inline int32_t Narrow(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

RPCService::FileType ToRpc(const datalayer::FileType& in);
// All 17 RPC fields; IsCanDel and LabelUUID are dropped.
RPCService::FileLabel ToRpc(const datalayer::FileLabel& in);
RPCService::FileInfo ToRpc(const datalayer::FileInfo& in);
// The same, taking the texts over from `in` (for large listings).
RPCService::FileInfo ToRpc(datalayer::FileInfo&& in);
RPCService::FileDetail ToRpc(const datalayer::FileDetail& in);
RPCService::RootPath ToRpc(const datalayer::RootPath& in);

// The 17 fields of the same name; IsCanDel 1, LabelUUID empty.
datalayer::FileLabel FromRpc(const RPCService::FileLabel& in);
datalayer::FileDetail FromRpc(const RPCService::FileDetail& in);

}  // namespace thriftservice
