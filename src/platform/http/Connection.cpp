#include "platform/http/Connection.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include <boost/asio/post.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>

#include "platform/http/FileStreamBody.h"

namespace platform::http {

namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

// A header read takes what the socket holds, at least this much and never
// past the buffer's bound (max_header): an idle or slow connection holds a
// buffer no larger than what it sent. Body bytes are read through one
// scratch buffer per I/O thread straight into the body, never past its end.
constexpr size_t kReadMin = 1024;
constexpr size_t kScratch = 64 * 1024;

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

int64_t Ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

char* Scratch() {
  thread_local std::unique_ptr<char[]> scratch(new char[kScratch]);
  return scratch.get();
}

void WriteStderr(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Runs the handler; false when a fault escaped it (written to standard error).
bool ServeGuarded(Handler* handler, const Request& request, Response* response) {
  try {
    handler->Serve(request, response);
    return true;
  } catch (const std::exception& e) {
    WriteStderr(std::string("http connection fault: ") + e.what() + "\n");
  } catch (...) {
    WriteStderr("http connection fault: unknown exception\n");
  }
  return false;
}

// The status line and header of an answer.
template <typename Message>
void FillHeader(Message& msg, unsigned version, const Response& response, bool keepAlive) {
  msg.version(version);
  msg.result(response.status);
  for (const auto& [name, value] : response.headers) msg.set(name, value);
  msg.keep_alive(keepAlive);
}

bool AsksIoThread(Handler* handler, const Request& request) {
  try {
    return handler->ServesOnIoThread(request);
  } catch (...) {
    return false;
  }
}

}  // namespace

Connection::Connection(ServerCore& core, net::io_context& ioc, uint32_t peer, Clock::time_point accepted)
    : core_(core),
      limits_(core.limits),
      executor_(ioc.get_executor()),
      socket_(ioc),
      timer_(ioc),
      peer_(peer),
      accepted_(accepted) {
  buffer_.max_size(std::max(limits_.max_header, kReadMin));
  stats_.acceptedNs.store(Ns(accepted), std::memory_order_relaxed);
  stats_.stageSinceNs.store(Ns(accepted), std::memory_order_relaxed);
  stats_.stage.store(static_cast<int>(Stage::kIncomplete), std::memory_order_relaxed);
  resetMarks(Ns(accepted));
}

Connection::~Connection() {
  // A handler that never answered (its task dropped as the server stopped).
  if (reserved_ != 0) core_.budget.Release(peer_, reserved_);
  if (ownCounted_ != 0) core_.budget.Adjust(-ownCounted_);
  leavePeer();
  core_.owner->ConnectionEnded(this);
}

void Connection::leavePeer() {
  if (!peerCounted_) return;
  peerCounted_ = false;
  core_.owner->PeerLeft(peer_);
}

ConnectionFacts Connection::FactsOf(const ConnectionStats& st, int64_t nowNs) {
  ConnectionFacts f;
  f.stage = st.chosen.load(std::memory_order_relaxed) ? Stage::kClosing
                                                     : static_cast<Stage>(st.stage.load(std::memory_order_relaxed));
  auto ms = [nowNs](int64_t at) { return std::chrono::milliseconds(at < nowNs ? (nowNs - at) / 1000000 : 0); };
  f.age = ms(st.acceptedNs.load(std::memory_order_relaxed));
  f.waiting = ms(st.stageSinceNs.load(std::memory_order_relaxed));
  RateMarks m;
  m.lastReadNs = st.lastReadNs.load(std::memory_order_relaxed);
  m.received = st.received.load(std::memory_order_relaxed);
  m.markAtNs = st.markAtNs.load(std::memory_order_relaxed);
  m.markBytes = st.markBytes.load(std::memory_order_relaxed);
  f.rate = RecentRate(m, nowNs, kRateWindow);
  f.heard = m.received != 0;
  return f;
}

void Connection::setPhase(Phase phase) {
  phase_ = phase;
  Stage stage = Stage::kIncomplete;
  switch (phase) {
    case Phase::kHeader:
      stage = waitingFirstByte_ ? Stage::kIdle : Stage::kIncomplete;
      break;
    case Phase::kBudget:
    case Phase::kBody:
      stage = Stage::kIncomplete;
      break;
    case Phase::kHandling:
    case Phase::kWriting:
      stage = Stage::kServing;
      break;
    case Phase::kLinger:
    case Phase::kClosed:
      stage = Stage::kClosing;
      break;
  }
  if (stats_.stage.load(std::memory_order_relaxed) != static_cast<int>(stage)) {
    stats_.stage.store(static_cast<int>(stage), std::memory_order_relaxed);
    stats_.stageSinceNs.store(NowNs(), std::memory_order_relaxed);
  }
}

void Connection::resetMarks(int64_t nowNs) {
  const uint64_t got = stats_.received.load(std::memory_order_relaxed);
  stats_.markAtNs.store(nowNs, std::memory_order_relaxed);
  stats_.markBytes.store(got, std::memory_order_relaxed);
  stats_.pendingAtNs.store(nowNs, std::memory_order_relaxed);
  stats_.pendingBytes.store(got, std::memory_order_relaxed);
  stats_.lastReadNs.store(nowNs, std::memory_order_relaxed);
}

// Two marks a window apart: the rate is measured from the older one, so
// over one to two windows of the latest bytes.
void Connection::countRead(size_t n) {
  const int64_t now = NowNs();
  const uint64_t got = stats_.received.load(std::memory_order_relaxed) + n;
  stats_.received.store(got, std::memory_order_relaxed);
  stats_.lastReadNs.store(now, std::memory_order_relaxed);
  const int64_t windowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(kRateWindow).count();
  if (now - stats_.pendingAtNs.load(std::memory_order_relaxed) >= windowNs) {
    stats_.markAtNs.store(stats_.pendingAtNs.load(std::memory_order_relaxed), std::memory_order_relaxed);
    stats_.markBytes.store(stats_.pendingBytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
    stats_.pendingAtNs.store(now, std::memory_order_relaxed);
    stats_.pendingBytes.store(got, std::memory_order_relaxed);
  }
}

void Connection::syncOwnMemory() {
  const int64_t own = static_cast<int64_t>(buffer_.capacity() + headerCost_);
  if (own == ownCounted_) return;
  core_.budget.Adjust(own - ownCounted_);
  ownCounted_ = own;
}

void Connection::compactBuffer() {
  if (buffer_.size() == 0) {
    buffer_.shrink_to_fit();
    return;
  }
  if (buffer_.capacity() == buffer_.size()) return;
  beast::flat_buffer kept;
  kept.max_size(buffer_.max_size());
  kept.commit(net::buffer_copy(kept.prepare(buffer_.size()), buffer_.data()));
  buffer_ = std::move(kept);
  buffer_.max_size(std::max(limits_.max_header, kReadMin));
}

bool Connection::Adopt(int fd) {
  beast::error_code ec;
  socket_.assign(tcp::v4(), fd, ec);
  if (ec) {
    ::close(fd);
    return false;
  }
  // Reads take what is there (would_block otherwise); waits go through Asio.
  socket_.non_blocking(true, ec);
  socket_.set_option(tcp::no_delay(true), ec);
  return true;
}

void Connection::Start() {
  if (closed_) return;
  beginRequest();
}

void Connection::beginRequest() {
  version_ = 11;
  waitingFirstByte_ = false;
  headerBytes_ = 0;
  if (first_) {
    // Silence counts: the first header's time runs from the accept.
    first_ = false;
    setDeadline(accepted_ + limits_.header_timeout);
  } else if (buffer_.size() > 0) {
    setDeadline(Clock::now() + limits_.header_timeout);  // a pipelined request
  } else {
    waitingFirstByte_ = true;
    buffer_.shrink_to_fit();
    setDeadline(Clock::now() + limits_.idle_timeout);
  }
  setPhase(Phase::kHeader);
  syncOwnMemory();
  if (buffer_.size() > 0) {
    onHeaderBytes();
  } else {
    waitReadable();
  }
}

void Connection::waitReadable() {
  socket_.async_wait(tcp::socket::wait_read,
                     [self = shared_from_this()](const beast::error_code& ec) { self->onReadable(ec); });
}

void Connection::onReadable(const beast::error_code& ec) {
  if (closed_) return;
  if (ec) return Close();
  if (phase_ == Phase::kLinger) return drain();
  if (phase_ == Phase::kBody) return readBody();
  // The header must fit the buffer, which never grows past max_header.
  const size_t room = buffer_.max_size() - buffer_.size();
  if (room == 0) return refuse(Refusal::kMalformed);
  beast::error_code rec;
  const size_t there = socket_.available(rec);
  const size_t want = std::min(std::max(there, kReadMin), room);
  const size_t n = socket_.read_some(buffer_.prepare(want), rec);
  if (rec == net::error::would_block || rec == net::error::try_again) return waitReadable();
  if (rec) return Close();  // the peer left, or the read failed
  buffer_.commit(n);
  countRead(n);
  syncOwnMemory();
  onHeaderBytes();
}

void Connection::readBody() {
  // Never past the end of a declared body, so that nothing of a following
  // request lands in the scratch buffer; what the parser leaves of a chunked
  // body (a cut chunk line) is kept in the connection's buffer.
  size_t want = kScratch;
  if (const auto left = parser_->content_length_remaining()) want = static_cast<size_t>(std::min<uint64_t>(want, *left));
  if (buffer_.size() > 0) want = std::min(want, buffer_.max_size() - buffer_.size());
  if (want == 0) return refuse(Refusal::kMalformed);  // a chunk line longer than a header may be
  char* scratch = Scratch();
  beast::error_code rec;
  const size_t n = socket_.read_some(net::buffer(scratch, want), rec);
  if (rec == net::error::would_block || rec == net::error::try_again) return waitReadable();
  if (rec) return Close();
  countRead(n);
  beast::error_code ec;
  if (buffer_.size() > 0) {
    buffer_.commit(net::buffer_copy(buffer_.prepare(n), net::buffer(scratch, n)));
    if (!feed(&ec)) return failed(ec);
  } else {
    size_t used = 0;
    if (!feedFrom(net::const_buffer(scratch, n), &used, &ec)) return failed(ec);
    if (used < n) buffer_.commit(net::buffer_copy(buffer_.prepare(n - used), net::buffer(scratch + used, n - used)));
  }
  afterBodyBytes();
}

bool Connection::feedFrom(net::const_buffer bytes, size_t* used, beast::error_code* ec) {
  *used = 0;
  while (bytes.size() > 0 && !parser_->is_done()) {
    const size_t n = parser_->put(bytes, *ec);
    bytes += n;
    *used += n;
    if (*ec == bhttp::error::need_more) {
      *ec = {};
      return true;
    }
    if (*ec) return false;
    if (n == 0) return true;
  }
  return true;
}

bool Connection::feed(beast::error_code* ec) {
  while (buffer_.size() > 0 && !parser_->is_done()) {
    if (phase_ == Phase::kHeader && parser_->is_header_done()) break;
    const size_t used = parser_->put(buffer_.data(), *ec);
    if (phase_ == Phase::kHeader) headerBytes_ += used;
    buffer_.consume(used);
    if (*ec == bhttp::error::need_more) {
      *ec = {};
      return true;  // the bytes end inside the header (or a chunk line)
    }
    if (*ec) return false;
    if (used == 0) return true;
  }
  return true;
}

void Connection::onHeaderBytes() {
  if (waitingFirstByte_) {
    // A later request's header has its time from its first byte.
    waitingFirstByte_ = false;
    setPhase(Phase::kHeader);
    setDeadline(Clock::now() + limits_.header_timeout);
  }
  if (!parser_) {
    parser_.emplace();
    detail::ConfigureParser(*parser_, limits_);
    parser_->eager(false);  // no body byte is parsed before its share is reserved
  }
  beast::error_code ec;
  if (!feed(&ec)) return failed(ec);
  if (!parser_->is_header_done()) return waitReadable();
  onHeader();
}

void Connection::onHeader() {
  version_ = parser_->get().version() == 10 ? 10 : 11;
  // The parsed header is held until the request is handled: at most
  // max_header_fields fields, each counted with its bookkeeping.
  size_t fields = 0;
  for (auto it = parser_->get().begin(); it != parser_->get().end(); ++it) ++fields;
  if (fields > limits_.max_header_fields) return refuse(Refusal::kMalformed);
  headerCost_ = headerBytes_ + fields * kHeaderFieldCost;
  syncOwnMemory();
  size_t need = 0;
  if (!parser_->is_done()) {
    const auto declared = parser_->content_length();
    need = declared ? static_cast<size_t>(*declared) : limits_.max_body;
  }
  if (need == 0) return startBody();
  setPhase(Phase::kBudget);
  cancelDeadline();
  auto self = shared_from_this();
  auto granted = [self, exec = executor_, need] { net::post(exec, [self, need] { self->onBudget(need); }); };
  beast::error_code aec;
  const size_t arrived = buffer_.size() + socket_.available(aec);
  switch (core_.budget.Reserve(peer_, need, granted, &ticket_, arrived)) {
    case BodyBudget::Grant::kNow:
      reserved_ = need;
      return startBody();
    case BodyBudget::Grant::kNever:
      return refuse(Refusal::kBusy);
    case BodyBudget::Grant::kQueued:
      // Waiting, it keeps only the body bytes that came with the header.
      compactBuffer();
      syncOwnMemory();
      setDeadline(Clock::now() + limits_.budget_wait);
      core_.owner->BodyWaits();
      // Nothing of the body has come yet: once some does, the wait says so,
      // so that a body sent at full speed moves ahead of ones that trickle.
      if (arrived == 0) {
        socket_.async_wait(tcp::socket::wait_read,
                           [self = shared_from_this()](const beast::error_code& ec) { self->onBodyArriving(ec); });
      }
      return;
  }
}

void Connection::onBodyArriving(const beast::error_code& ec) {
  if (ec || closed_ || phase_ != Phase::kBudget || ticket_ == 0) return;
  beast::error_code aec;
  core_.budget.Arrived(ticket_, buffer_.size() + socket_.available(aec));
}

void Connection::onBudget(size_t bytes) {
  if (closed_ || phase_ != Phase::kBudget) {
    core_.budget.Release(peer_, bytes);  // granted as the connection left
    return;
  }
  ticket_ = 0;
  reserved_ = bytes;
  startBody();
}

void Connection::startBody() {
  setPhase(Phase::kBody);
  if (parser_->is_done()) return handle();
  if (!parser_->content_length()) {
    // A chunked body has the cap reserved for it: its bytes are appended in
    // place, never copied into a grown buffer, and pages it never reaches
    // are never touched.
    parser_->get().body().reserve(limits_.max_body);
  }
  parser_->eager(true);
  bodyStart_ = Clock::now();
  if (reserved_ != 0) {
    // A holder of a share: a body that waits may make it yield when it
    // has arrived slowly since here.
    resetMarks(Ns(bodyStart_));
    stats_.bodyStartBytes.store(stats_.received.load(std::memory_order_relaxed), std::memory_order_relaxed);
    stats_.share.store(reserved_, std::memory_order_relaxed);
    stats_.bodyStartNs.store(Ns(bodyStart_), std::memory_order_relaxed);
  }
  setBodyDeadline();
  if (beast::iequals(parser_->get()[bhttp::field::expect], "100-continue") && buffer_.size() == 0) {
    write(std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, version_), After::kContinue);
    return;
  }
  onBodyBytes();
}

void Connection::onBodyBytes() {
  beast::error_code ec;
  if (!feed(&ec)) return failed(ec);
  afterBodyBytes();
}

void Connection::afterBodyBytes() {
  // Body bytes go to the body: the buffer keeps only what the parser left.
  compactBuffer();
  syncOwnMemory();
  if (parser_->is_done()) return handle();
  setBodyDeadline();
  waitReadable();
}

void Connection::setBodyDeadline() {
  // The body earns time by the whole units it has sent, never by the length
  // it declares.
  const uint64_t basis = parser_->get().body().size();
  const uint64_t unit = limits_.body_time_unit;
  const uint64_t units = unit ? basis / unit : 0;
  setDeadline(bodyStart_ + limits_.body_timeout + limits_.body_time_per_unit * static_cast<int64_t>(units));
}

void Connection::failed(const beast::error_code& ec) {
  if (ec == bhttp::error::body_limit) return refuse(Refusal::kBodyTooLarge);
  if (detail::IsMalformed(ec)) return refuse(Refusal::kMalformed);
  Close();
}

void Connection::handle() {
  setPhase(Phase::kHandling);
  cancelDeadline();
  keepAlive_ = parser_->get().keep_alive();
  auto request = std::make_shared<Request>(detail::TakeRequest(*parser_));
  parser_.reset();  // its header's cost stays counted: the request holds a copy until answered
  stats_.share.store(0, std::memory_order_relaxed);  // complete: no longer a body that may yield
  stats_.bodyStartNs.store(0, std::memory_order_relaxed);
  headOnly_ = request->method == "HEAD";
  compactBuffer();  // what is left belongs to the next request
  syncOwnMemory();
  // A large body is decoded on a worker even where the route would not wait.
  if (request->body.size() <= limits_.small_body && AsksIoThread(core_.handler, *request)) {
    Response response;
    const bool ok = ServeGuarded(core_.handler, *request, &response);
    request.reset();
    return onServed(ok, std::move(response));
  }
  Handler* handler = core_.handler;
  const bool queued = core_.workers.Post([self = shared_from_this(), exec = executor_, handler,
                                          request = std::move(request)]() mutable {
    auto response = std::make_shared<Response>();
    const bool ok = ServeGuarded(handler, *request, response.get());
    request.reset();  // the body is freed before its share is released
    net::post(exec, [self, ok, response] { self->onServed(ok, std::move(*response)); });
  });
  if (!queued) Close();
}

void Connection::onServed(bool ok, Response response) {
  releaseBudget();
  headerCost_ = 0;
  syncOwnMemory();
  if (closed_) return;
  if (!ok || core_.stopping.load()) return Close();
  if (headOnly_) {
    // The answer to HEAD carries the header alone, with the length the body
    // would have, so that a kept connection stays in step.
    auto msg = std::make_shared<bhttp::response<bhttp::empty_body>>();
    FillHeader(*msg, version_, response, keepAlive_);
    msg->content_length(response.file ? response.file->length : response.body.size());
    return write(msg, After::kAnswer);
  }
  if (response.file) {
    auto msg = std::make_shared<bhttp::response<detail::FileStreamBody>>();
    FillHeader(*msg, version_, response, keepAlive_);
    msg->body() = std::move(response.file);
    msg->prepare_payload();
    return writeFile(msg);
  }
  auto msg = std::make_shared<bhttp::response<bhttp::string_body>>();
  FillHeader(*msg, version_, response, keepAlive_);
  msg->body() = std::move(response.body);
  msg->prepare_payload();
  write(msg, After::kAnswer);
}

template <typename Message>
void Connection::write(std::shared_ptr<Message> msg, After after) {
  setPhase(Phase::kWriting);
  setDeadline(Clock::now() + limits_.write_timeout);
  bhttp::async_write(socket_, *msg,
                     [self = shared_from_this(), msg, after](const beast::error_code& ec, size_t) {
                       self->onWritten(ec, after);
                     });
}

// A file answer is written piece by piece, each with the write deadline
// from its start: a peer that reads slowly (a video player buffering ahead)
// keeps the connection as long as it takes a piece within the deadline.
void Connection::writeFile(std::shared_ptr<bhttp::response<detail::FileStreamBody>> msg) {
  setPhase(Phase::kWriting);
  auto sr = std::make_shared<bhttp::response_serializer<detail::FileStreamBody>>(*msg);
  writeFileChunk(std::move(msg), std::move(sr));
}

void Connection::writeFileChunk(std::shared_ptr<bhttp::response<detail::FileStreamBody>> msg,
                                std::shared_ptr<bhttp::response_serializer<detail::FileStreamBody>> sr) {
  setDeadline(Clock::now() + limits_.write_timeout);
  bhttp::async_write_some(socket_, *sr, [self = shared_from_this(), msg, sr](const beast::error_code& ec, size_t) {
    if (self->closed_) return;
    if (ec) return self->Close();
    if (!sr->is_done()) return self->writeFileChunk(msg, sr);
    self->onWritten(ec, After::kAnswer);
  });
}

void Connection::onWritten(const beast::error_code& ec, After after) {
  if (closed_) return;
  if (ec) return Close();
  cancelDeadline();
  switch (after) {
    case After::kContinue:
      setPhase(Phase::kBody);
      setBodyDeadline();
      return onBodyBytes();
    case After::kAnswer:
      if (!keepAlive_) {
        leavePeer();  // the peer may come back as soon as it sees the end
        stopSending();
        return Close();
      }
      return beginRequest();
    case After::kRefusal:
      return linger();
  }
}

void Connection::refuse(Refusal why) {
  parser_.reset();
  headerCost_ = 0;
  releaseBudget();
  Response response;
  try {
    core_.handler->Refuse(why, &response);
  } catch (...) {
    return Close();
  }
  auto msg = std::make_shared<bhttp::response<bhttp::string_body>>();
  FillHeader(*msg, version_, response, false);
  msg->body() = std::move(response.body);
  msg->prepare_payload();
  write(msg, After::kRefusal);
}

void Connection::linger() {
  // Drain what the peer still sends for a while, so that closing with unread
  // input does not reset the connection before the peer has read the answer.
  stopSending();
  setPhase(Phase::kLinger);
  buffer_ = beast::flat_buffer();
  syncOwnMemory();
  setDeadline(Clock::now() + limits_.refusal_linger);
  waitReadable();
}

void Connection::drain() {
  char scratch[4096];
  for (int i = 0; i < 16; ++i) {
    beast::error_code ec;
    socket_.read_some(net::buffer(scratch), ec);
    if (ec == net::error::would_block || ec == net::error::try_again) break;
    if (ec) return Close();
  }
  waitReadable();
}

void Connection::stopSending() {
  beast::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
}

void Connection::releaseBudget() {
  if (reserved_ == 0) return;
  stats_.share.store(0, std::memory_order_relaxed);
  stats_.bodyStartNs.store(0, std::memory_order_relaxed);
  core_.budget.Release(peer_, reserved_);
  reserved_ = 0;
}

void Connection::Yield() {
  stats_.chosen.store(false, std::memory_order_relaxed);
  if (closed_ || phase_ != Phase::kBody || reserved_ == 0) return;
  refuse(Refusal::kBusy);
}

// The timer is moved only when a deadline comes earlier than its expiry;
// when it fires before the deadline in force, it is set again. Most phase
// changes then touch no timer at all.
void Connection::setDeadline(Clock::time_point at) {
  deadline_ = at;
  if (at < armed_) armTimer(at);
}

void Connection::cancelDeadline() { deadline_ = Clock::time_point::max(); }

void Connection::armTimer(Clock::time_point at) {
  armed_ = at;
  const uint64_t generation = ++generation_;
  timer_.expires_at(at);
  timer_.async_wait([self = shared_from_this(), generation](const beast::error_code& ec) {
    self->onTimer(ec, generation);
  });
}

void Connection::onTimer(const beast::error_code& ec, uint64_t generation) {
  if (closed_ || ec == net::error::operation_aborted || generation != generation_) return;
  armed_ = Clock::time_point::max();
  if (deadline_ == Clock::time_point::max()) return;
  if (deadline_ > Clock::now()) return armTimer(deadline_);
  deadline_ = Clock::time_point::max();
  if (phase_ == Phase::kBudget) {
    // Not granted in time: answered busy. When the grant came first, its
    // callback is on its way and the request goes on.
    if (core_.budget.Cancel(ticket_)) {
      ticket_ = 0;
      refuse(Refusal::kBusy);
    }
    return;
  }
  Close();  // the header, the body, the answer or the linger took too long
}

void Connection::Close() {
  if (closed_) return;
  closed_ = true;
  // A peer that sees its connection close and comes back at once finds its
  // slot free, though this object lives on until its last handler has run.
  leavePeer();
  // A grant that comes after this is released by onBudget.
  if (phase_ == Phase::kBudget && ticket_ != 0) (void)core_.budget.Cancel(ticket_);
  // A running handler still holds its body; its share goes when it answers.
  if (phase_ != Phase::kHandling) releaseBudget();
  setPhase(Phase::kClosed);
  cancelDeadline();
  beast::error_code ec;
  timer_.cancel();
  socket_.close(ec);
  parser_.reset();
  headerCost_ = 0;
  buffer_ = beast::flat_buffer();
  syncOwnMemory();
}

}  // namespace platform::http
