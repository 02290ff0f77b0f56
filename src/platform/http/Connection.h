// Connection: one accepted connection of HttpServer (internal to
// platform/http).
//
// Everything it does runs on the one I/O thread whose context owns its
// socket, so its state needs no lock. It reads and parses one request at a
// time, reserves the body's share of the body budget before reading the
// body, hands the complete request to the handler (on that I/O thread, or on
// a worker whose answer is posted back) and writes the answer, under the
// deadlines of HttpServer.h. While it waits for a request it holds no read
// buffer and no parser. It ends, and is destroyed, when the peer leaves, a
// deadline passes, a request is refused or the server stops.
#pragma once

#include <utility>  // before Asio: GCC 12 in C++20 mode needs it first

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/serializer.hpp>

#include "platform/http/BeastParser.h"
#include "platform/http/BodyBudget.h"
#include "platform/http/FileStreamBody.h"
#include "platform/http/HttpServer.h"
#include "platform/http/Message.h"
#include "platform/http/RoomPolicy.h"
#include "platform/http/WorkerPool.h"

namespace platform::http {

class Connection;

// Told when a connection lets go of its peer's socket (PeerLeft: once,
// before the peer can see the close, on the connection's I/O thread or in
// its destructor), when it ends (from its destructor, on any thread) and
// when a body starts to wait for the budget (on the connection's I/O thread).
class ConnectionOwner {
 public:
  virtual ~ConnectionOwner() = default;
  virtual void PeerLeft(uint32_t peer) = 0;
  virtual void ConnectionEnded(Connection* conn) = 0;
  virtual void BodyWaits() = 0;
};

// What a connection tells the server about itself, for choosing who makes
// room (RoomPolicy.h). Written by the connection's I/O thread, read by any;
// each value on its own, so a reader may see them a moment apart.
struct ConnectionStats {
  std::atomic<int> stage{0};                // a Stage
  std::atomic<int64_t> acceptedNs{0};       // steady clock
  std::atomic<int64_t> stageSinceNs{0};     // when the request began, or the idle wait
  std::atomic<int64_t> bodyStartNs{0};      // 0 unless a body with a share is arriving
  std::atomic<uint64_t> share{0};           // the share that body holds
  std::atomic<uint64_t> bodyStartBytes{0};  // `received` when that share was granted
  std::atomic<uint64_t> received{0};        // bytes read, in all
  std::atomic<int64_t> lastReadNs{0};
  std::atomic<int64_t> markAtNs{0};         // RateMarks: the older mark
  std::atomic<uint64_t> markBytes{0};
  std::atomic<int64_t> pendingAtNs{0};      // the newer mark, older one once the window has passed
  std::atomic<uint64_t> pendingBytes{0};
  std::atomic<bool> chosen{false};          // picked to make room: closing or yielding
};

// The window over which RecentRate measures a connection.
inline constexpr std::chrono::milliseconds kRateWindow{2000};

// What the connections of one server share.
struct ServerCore {
  ServerCore(Handler* h, const ServerLimits& l, ConnectionOwner* o)
      : handler(h),
        limits(l),
        budget(l.body_budget, l.body_budget_per_peer, l.small_body),
        workers(l.worker_threads),
        owner(o) {}

  Handler* const handler;
  const ServerLimits limits;
  BodyBudget budget;
  WorkerPool workers;
  ConnectionOwner* const owner;
  std::atomic<bool> stopping{false};
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Clock = std::chrono::steady_clock;

  // `peer` is the peer's IPv4 address (network order), `accepted` the time
  // of the accept, from which the first header's deadline counts.
  Connection(ServerCore& core, boost::asio::io_context& ioc, uint32_t peer, Clock::time_point accepted);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Takes the accepted descriptor; false (and the descriptor closed) when
  // the socket cannot take it.
  bool Adopt(int fd);
  // The executor of the connection's I/O thread.
  boost::asio::any_io_executor Executor() { return executor_; }
  // Starts serving; on the connection's I/O thread.
  void Start();
  // Closes at once, without an answer; on the connection's I/O thread.
  void Close();
  // Its body's share goes to a body that waits: a body still arriving is
  // refused as busy; otherwise nothing happens. On the I/O thread.
  void Yield();
  // For choosing who makes room; read from any thread.
  ConnectionStats& Stats() { return stats_; }
  // The connection's stage, its time in it, and its recent receive rate.
  static ConnectionFacts FactsOf(const ConnectionStats& st, int64_t nowNs);

 private:
  enum class Phase { kHeader, kBudget, kBody, kHandling, kWriting, kLinger, kClosed };
  enum class After { kContinue, kAnswer, kRefusal };

  void setPhase(Phase phase);
  void countRead(size_t n);
  void resetMarks(int64_t nowNs);
  // The read buffer's and the parsed header's memory, told to the budget.
  void syncOwnMemory();
  // Moves the unread bytes into a buffer of their own size.
  void compactBuffer();
  void beginRequest();
  void waitReadable();
  void onReadable(const boost::system::error_code& ec);
  void onHeaderBytes();
  void onHeader();
  void onBudget(size_t bytes);
  void onBodyArriving(const boost::system::error_code& ec);
  void startBody();
  void onBodyBytes();
  void readBody();
  void afterBodyBytes();
  // Feeds `bytes` to the parser; *used says how many it took.
  bool feedFrom(boost::asio::const_buffer bytes, size_t* used, boost::system::error_code* ec);
  // Feeds the read buffer to the parser, in the header phase no further
  // than the header. False with *ec set when the request fails.
  bool feed(boost::system::error_code* ec);
  void failed(const boost::system::error_code& ec);
  void handle();
  void onServed(bool ok, Response response);
  template <typename Message>
  void write(std::shared_ptr<Message> msg, After after);
  void writeFile(std::shared_ptr<boost::beast::http::response<detail::FileStreamBody>> msg);
  void writeFileChunk(std::shared_ptr<boost::beast::http::response<detail::FileStreamBody>> msg,
                      std::shared_ptr<boost::beast::http::response_serializer<detail::FileStreamBody>> sr);
  void onWritten(const boost::system::error_code& ec, After after);
  void refuse(Refusal why);
  void linger();
  void drain();
  void stopSending();
  void leavePeer();  // once: tells the owner that the peer's socket is let go
  void releaseBudget();
  void setBodyDeadline();
  void setDeadline(Clock::time_point at);
  void cancelDeadline();
  void armTimer(Clock::time_point at);
  void onTimer(const boost::system::error_code& ec, uint64_t generation);

  ServerCore& core_;
  const ServerLimits& limits_;
  boost::asio::any_io_executor executor_;
  boost::asio::ip::tcp::socket socket_;
  boost::asio::steady_timer timer_;
  const uint32_t peer_;
  const Clock::time_point accepted_;

  Phase phase_ = Phase::kHeader;
  bool closed_ = false;
  bool peerCounted_ = true;  // counted against its peer's cap until the socket is let go
  bool first_ = true;              // the first request is still to come
  bool waitingFirstByte_ = false;  // idle between requests
  unsigned version_ = 11;
  bool keepAlive_ = false;
  bool headOnly_ = false;
  boost::beast::flat_buffer buffer_;  // at most max_header bytes
  size_t headerBytes_ = 0;            // of the request being parsed, so far
  size_t headerCost_ = 0;             // the parsed header's memory, once parsed
  int64_t ownCounted_ = 0;            // told to the budget by syncOwnMemory
  ConnectionStats stats_;
  std::optional<detail::RequestParser> parser_;
  Clock::time_point bodyStart_;
  BodyBudget::Ticket ticket_ = 0;  // while waiting for the budget
  size_t reserved_ = 0;            // the body budget held
  Clock::time_point deadline_ = Clock::time_point::max();  // in force; max for none
  Clock::time_point armed_ = Clock::time_point::max();     // the timer's expiry; max when not set
  uint64_t generation_ = 0;                                // of the timer's latest wait
};

}  // namespace platform::http
