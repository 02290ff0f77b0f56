// Service: one connection to the service's RPC interface, and the rules by
// which vlctl turns what the service answers into outcomes.
//
// Connect fails with kNoService when nothing answers at the address. A call
// that fails is turned into an outcome by Failed: kClosed when the service
// closed the connection without an answer, kRefused with the service's text
// for its exceptions and for replies that cannot be read. One thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Outcome.h"
#include "platform/net/TcpConnect.h"
#include "platform/thrift/TBinaryProtocol.h"
#include "platform/thrift/TByteStream.h"
#include "platform/thrift/TFramedTransport.h"
#include "rpc/ThriftServiceClient.h"

namespace vlctl {

// The address vlctl calls unless told otherwise.
inline constexpr const char* kDefaultAddress = "127.0.0.1:19090";

// The largest reply vlctl reads: the whole catalogue comes in one reply.
inline constexpr size_t kMaxReplyBytes = size_t{2} << 30;

class Service {
 public:
  // Tries again every 100 ms for up to `wait_seconds` while nothing answers.
  static Outcome Connect(const std::string& address, double wait_seconds, std::unique_ptr<Service>* out);

  RPCService::ThriftServiceClient& rpc() { return client_; }
  const std::string& address() const { return address_; }

  // The outcome of a failed call of `method`.
  Outcome Failed(const char* method, const platform::thrift::TError& e) const;
  // The outcome of a Result code other than 0 from `method`; with a `total`,
  // it says how many of that many files were done before.
  Outcome Refusal(const char* method, int32_t code, size_t done = 0, size_t total = 0) const;

  // Refuses while an import runs, for the few commands that use the 33
  // methods' settings and root paths: the service then answers them with
  // nothing (it says "busy" only to calls that change something).
  Outcome NotImporting();

  Service(std::string address, std::unique_ptr<platform::net::TcpConnection> conn);

 private:
  std::string address_;
  std::unique_ptr<platform::net::TcpConnection> conn_;
  platform::thrift::TSocketStream stream_;
  platform::thrift::TFramedTransport transport_;
  platform::thrift::TBinaryProtocol protocol_;
  RPCService::ThriftServiceClient client_;
};

}  // namespace vlctl
