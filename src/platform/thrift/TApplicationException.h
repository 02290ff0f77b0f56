// TApplicationException: the error record a server sends in place of a reply.
//
// On the wire: field 1 "message" (string, left out when empty), field 2
// "type" (i32), then the stop byte.
#pragma once

#include <cstdint>
#include <string>

#include "platform/thrift/TError.h"
#include "platform/thrift/TProtocol.h"

namespace platform::thrift {

enum TApplicationExceptionType : int32_t {
  kAppUnknown = 0,
  kAppUnknownMethod = 1,
  kAppInvalidMessageType = 2,
  kAppWrongMethodName = 3,
  kAppBadSequenceId = 4,
  kAppMissingResult = 5,
  kAppInternalError = 6,
  kAppProtocolError = 7,
};

struct TApplicationException {
  int32_t type = kAppUnknown;
  std::string message;

  TError Write(TProtocol* oprot) const;
  TError Read(TProtocol* iprot);
  // The same exception as an application error value.
  TError AsError() const { return TError::Application(type, message); }
};

// Writes `x` as a whole exception message under `name` and `seqid`, then
// flushes. Write failures are ignored: the caller closes or keeps the
// connection on its own grounds.
void SendException(TProtocol* oprot, const std::string& name, int32_t seqid,
                   const TApplicationException& x);

}  // namespace platform::thrift
