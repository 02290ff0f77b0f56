/*
 * Opens the connection to the service and words its failures for the user. Connect parses the
 * address, retries until the deadline and hands over a Service whose client is stacked on
 * protocol, transport, stream and socket. Callers then make calls through rpc() and pass a call
 * error to Failed, or a non-zero result code to Refusal, to get an exit code and text.
 */
#include "Service.h"

#include <chrono>
#include <thread>

#include "Inputs.h"
#include "platform/thrift/TApplicationException.h"

namespace vlctl {

namespace {
// Limits one attempt, not the whole wait: an attempt begun just before the deadline may run past
// it by this long.
constexpr int kConnectTimeoutMs = 3000;
}  // namespace

// Each layer keeps a pointer to the one before it, so the members must stay declared in this
// order; they are built in it and destroyed in reverse. `conn` must not be null, as its descriptor
// is read from conn_ after the move.
Service::Service(std::string address, std::unique_ptr<platform::net::TcpConnection> conn)
    : address_(std::move(address)),
      conn_(std::move(conn)),
      stream_(conn_->fd()),
      transport_(&stream_, kMaxReplyBytes),
      protocol_(&transport_),
      client_(&protocol_) {
  transport_.ReserveDeclaredFrames();
}

Outcome Service::Connect(const std::string& address, double wait_seconds, std::unique_ptr<Service>* out) {
  std::string host;
  int port = 0;
  if (Outcome o = ParseAddress(address, &host, &port)) return o;
  std::unique_ptr<platform::net::TcpConnection> conn;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait_seconds);
  // The first attempt comes before the loop, so a wait of 0 seconds still tries once.
  Error err = platform::net::ConnectTcp(host, port, kConnectTimeoutMs, &conn);
  while (err && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    err = platform::net::ConnectTcp(host, port, kConnectTimeoutMs, &conn);
  }
  if (err) {
    // The reason without the address ConnectTcp puts in front of it.
    const std::string& reason = err.reason();
    return Outcome{kNoService, "no service at " + address + " (" + reason + "); start it with scripts/run.sh"};
  }
  *out = std::make_unique<Service>(address, std::move(conn));
  return Done();
}

Outcome Service::Failed(const char* method, const platform::thrift::TError& e) const {
  using platform::thrift::ErrorKind;
  if (e.kind() == ErrorKind::kTransport) {
    return Outcome{kClosed, "the service at " + address_ +
                                " closed the connection without an answer: it does not serve this user, or it "
                                "stopped (" + std::string(method) + ")"};
  }
  if (e.kind() == ErrorKind::kApplication) {
    return Refused("the service refused " + std::string(method) + ": " + e.message());
  }
  return Refused("cannot read the service's answer to " + std::string(method) + ": " + e.message());
}

Outcome Service::Refusal(const char* method, int32_t code, size_t done, size_t total) const {
  std::string text;
  switch (code) {
    case 100:
      text = std::string(method) + ": the service is importing files; try again once the import has ended "
                                   "(vlctl status shows it)";
      break;
    case 5:
      text = std::string(method) +
             ": the service could not write its settings file; the new folders hold until it restarts";
      break;
    default:
      text = std::string(method) + ": refused with code " + std::to_string(code);
  }
  // With `done` 3 and `total` 10 the text ends in "(after 3 of 10 files)"; the default total of 0
  // leaves this out.
  if (total > 0) text += " (after " + std::to_string(done) + " of " + std::to_string(total) + " files)";
  return Refused(text);
}

Outcome Service::NotImporting() {
  RPCService::FileLoadPrcInfo p;
  std::optional<RPCService::FileLoadPrcInfo> got;
  if (auto e = client_.GetBatchFileLoadState(&got)) return Failed("GetBatchFileLoadState", e);
  // An answer without a record counts as no import running, as does state 0.
  if (got && got->State != 0) {
    return Refused("the service is importing " + got->SrcRootPath + " (" + std::to_string(got->ProcMediaFiles) +
                   " of " + std::to_string(got->TotalMediaFiles) +
                   " files); try again once it has ended (vlctl status shows it)");
  }
  return Done();
}

}  // namespace vlctl
