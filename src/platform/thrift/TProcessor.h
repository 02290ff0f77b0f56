// TProcessor: what the server hands every incoming message to.
#pragma once

#include "platform/thrift/TError.h"
#include "platform/thrift/TProtocol.h"

namespace platform::thrift {

// The outcome of one message. The server keeps or closes the connection by it:
// a transport error closes it; an application error of kind 1 (unknown method)
// keeps it; otherwise `ok` decides.
struct [[nodiscard]] ProcessResult {
  bool ok = false;
  TError err;
};

class TProcessor {
 public:
  virtual ~TProcessor() = default;
  // Reads one message from `in` and writes its answer to `out`. Called for
  // every message of every connection, from the connections' threads at once.
  virtual ProcessResult Process(TProtocol* in, TProtocol* out) = 0;
};

}  // namespace platform::thrift
