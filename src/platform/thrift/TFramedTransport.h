// TFramedTransport: frames of a four-byte big-endian length and that many bytes.
//
// Reading: a frame is taken from the stream whole before any of it is handed
// out; its declared length is refused when negative or above the limit, and
// the buffer grows only as bytes actually arrive, so a header alone never makes
// the transport set memory aside. A new frame is taken only where a message
// begins and the current frame is used up (StartMessage); within a message no
// read goes past the end of the current frame: it fails as the end of input.
// Bytes left in a frame after a message are where the next message begins.
// RemainingBytes() is what is left of the current frame: the protocol bounds
// every length and count by it.
//
// Writing: bytes are gathered in memory and Flush() sends them as one frame;
// written frames have no size limit.
//
// One transport serves one connection on one thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/thrift/TByteStream.h"
#include "platform/thrift/TError.h"

namespace platform::thrift {

// The largest frame the server reads.
inline constexpr size_t kDefaultMaxFrameSize = 16384000;

class TFramedTransport {
 public:
  explicit TFramedTransport(TByteStream* stream, size_t max_frame = kDefaultMaxFrameSize);

  // Sets room for a whole frame aside as soon as its length is read, instead
  // of growing with its bytes: for a client reading replies of the service it
  // called, where a long reply should be copied once. Never for a server,
  // whose peers could announce frames they never send.
  void ReserveDeclaredFrames() { reserve_declared_ = true; }

  // Called where a message begins: takes the next frame from the stream when
  // the current one is used up. Fails at the end of the stream or on a frame
  // length that is negative or above the limit.
  TError StartMessage();
  // Reads exactly n bytes of the current frame.
  TError Read(uint8_t* buf, size_t n) {
    if (n > frame_.size() - pos_) return TError::Transport(kTransportEndOfFile, "EOF");
    std::memcpy(buf, frame_.data() + pos_, n);
    pos_ += n;
    return TError();
  }
  // Passes over n bytes of the current frame and gives where they start, or
  // null (nothing passed) when the frame holds fewer.
  const char* Take(size_t n) {
    if (n > frame_.size() - pos_) return nullptr;
    const char* at = frame_.data() + pos_;
    pos_ += n;
    return at;
  }
  // Passes over n bytes of the current frame.
  TError Consume(size_t n);
  size_t RemainingBytes() const { return frame_.size() - pos_; }

  void Write(const uint8_t* buf, size_t n) { wbuf_.append(reinterpret_cast<const char*>(buf), n); }
  // Bytes written since the last flush.
  size_t Written() const { return wbuf_.size() - 4; }
  // Forgets the bytes written after the first `n`.
  void Truncate(size_t n) { wbuf_.resize(4 + std::min(n, Written())); }
  // Replaces written bytes from offset `at`; bytes past the end are not written.
  void Overwrite(size_t at, const uint8_t* buf, size_t n);
  // Sends what was written as one frame and empties the buffer, also on failure.
  TError Flush();

 private:
  TError ReadFrame();
  TError ReadFull(uint8_t* buf, size_t n, bool* clean_eof);

  TByteStream* stream_;
  size_t max_frame_;
  std::string frame_;  // the current frame's bytes
  size_t pos_ = 0;     // bytes of frame_ handed out
  std::string wbuf_;   // four bytes reserved for the length, then the frame
  bool reserve_declared_ = false;
};

}  // namespace platform::thrift
