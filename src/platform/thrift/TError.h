// TError: the error value of the RPC wire layer.
//
// Like Error it is empty on success, but it also remembers which kind of
// failure it is (transport, protocol, application or plain) and that kind's
// code, because the server decides from the kind whether a connection lives
// on. Prefixed() lengthens the text and keeps kind and code.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/base/Error.h"

namespace platform::thrift {

enum class ErrorKind : uint8_t { kNone, kTransport, kProtocol, kApplication, kPlain };

// Codes of transport failures.
enum TransportCode : int32_t {
  kTransportUnknown = 0,
  kTransportNotOpen = 1,
  kTransportEndOfFile = 4,
};

// Codes of protocol failures.
enum ProtocolCode : int32_t {
  kProtocolUnknown = 0,
  kProtocolInvalidData = 1,
  kProtocolNegativeSize = 2,
  kProtocolSizeLimit = 3,
  kProtocolBadVersion = 4,
  kProtocolDepthLimit = 6,
};

class [[nodiscard]] TError {
 public:
  TError() = default;

  static TError Transport(int32_t code, std::string text) {
    return TError(ErrorKind::kTransport, code, std::move(text));
  }
  static TError Protocol(int32_t code, std::string text) {
    return TError(ErrorKind::kProtocol, code, std::move(text));
  }
  // An application exception of the given type (kind 1 unknown method, ...).
  static TError Application(int32_t type, std::string text) {
    return TError(ErrorKind::kApplication, type, std::move(text));
  }
  static TError Plain(std::string text) { return TError(ErrorKind::kPlain, 0, std::move(text)); }
  // A handler's error: empty stays empty, a failure becomes a plain error.
  static TError From(const Error& err) { return err ? Plain(err.message()) : TError(); }

  bool ok() const { return kind_ == ErrorKind::kNone; }
  explicit operator bool() const { return kind_ != ErrorKind::kNone; }
  ErrorKind kind() const { return kind_; }
  int32_t code() const { return code_; }
  const std::string& message() const { return message_; }

  bool IsEndOfFile() const { return kind_ == ErrorKind::kTransport && code_ == kTransportEndOfFile; }

  // The same failure with `prefix` in front of its text.
  TError Prefixed(const std::string& prefix) const {
    return TError(kind_, code_, prefix + message_);
  }

 private:
  TError(ErrorKind kind, int32_t code, std::string text)
      : kind_(kind), code_(code), message_(std::move(text)) {}

  ErrorKind kind_ = ErrorKind::kNone;
  int32_t code_ = 0;
  std::string message_;
};

}  // namespace platform::thrift
