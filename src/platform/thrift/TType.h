// Wire type codes and message types of the binary protocol.
#pragma once

#include <cstdint>

namespace platform::thrift {

enum TType : int8_t {
  T_STOP = 0,
  T_VOID = 1,
  T_BOOL = 2,
  T_BYTE = 3,
  T_DOUBLE = 4,
  T_I16 = 6,
  T_I32 = 8,
  T_I64 = 10,
  T_STRING = 11,
  T_STRUCT = 12,
  T_MAP = 13,
  T_SET = 14,
  T_LIST = 15,
};

enum TMessageType : int8_t {
  T_CALL = 1,
  T_REPLY = 2,
  T_EXCEPTION = 3,
  T_ONEWAY = 4,
};

// How deep the skip of an unknown value descends into nested values.
inline constexpr int kDefaultSkipDepth = 64;

}  // namespace platform::thrift
