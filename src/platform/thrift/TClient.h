// TClient: the calling side of the RPC wire: one call at a time over one
// connection, a call message with its argument record out, then the reply
// with its result record, or the exception the server sent in its place.
//
// Record tables are those of TStruct.h. A call fails with the transport's
// error when the connection breaks or the server closes it before its reply
// (IsEndOfFile then), with a protocol error when the reply cannot be read or
// is not the reply to this call (another method name or sequence id), and
// with the server's application exception as an application error. After a
// failed call the connection is of no further use. One thread at a time.
#pragma once

#include <cstdint>

#include "platform/thrift/TError.h"
#include "platform/thrift/TProtocol.h"
#include "platform/thrift/TStruct.h"

namespace platform::thrift {

class TClient {
 public:
  // Does not own `protocol`.
  explicit TClient(TProtocol* protocol) : protocol_(protocol) {}

  // Sends the call `method` with the argument record at `args` and reads the
  // reply's result record into `result`.
  TError Call(const char* method, const TStructTable& args_table, const void* args,
              const TStructTable& result_table, void* result);

 private:
  TProtocol* protocol_;
  int32_t seqid_ = 0;
};

}  // namespace platform::thrift
