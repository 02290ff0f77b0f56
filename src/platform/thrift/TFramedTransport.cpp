/*
 * Moves frames between a byte stream and two buffers. StartMessage lets ReadFrame refill frame_
 * only once pos_ has reached its end, and ReadFrame gets its bytes through ReadFull. For writing,
 * wbuf_ keeps four bytes in front that Flush fills with the length, so offsets given to Overwrite
 * count from after them.
 */
#include "platform/thrift/TFramedTransport.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform::thrift {

namespace {
constexpr size_t kChunk = 64 * 1024;
}

TFramedTransport::TFramedTransport(TByteStream* stream, size_t max_frame)
    : stream_(stream), max_frame_(max_frame), wbuf_(4, '\0') {}

// Loops because ReadSome may deliver less than asked; zero bytes without an error means the end of
// the stream. If it ends after 2 of 4 header bytes, clean_eof stays false and the text is
// "unexpected EOF".
TError TFramedTransport::ReadFull(uint8_t* buf, size_t n, bool* clean_eof) {
  size_t done = 0;
  *clean_eof = false;
  while (done < n) {
    size_t got = 0;
    if (TError e = stream_->ReadSome(buf + done, n - done, &got)) return e;
    if (got == 0) {
      *clean_eof = (done == 0);
      return TError::Transport(kTransportEndOfFile, done == 0 ? "EOF" : "unexpected EOF");
    }
    done += got;
  }
  return TError();
}

TError TFramedTransport::ReadFrame() {
  for (;;) {
    uint8_t hdr[4];
    bool clean = false;
    if (TError e = ReadFull(hdr, 4, &clean)) return e;
    // Bytes 00 00 01 00 give 256; FF FF FF FF gives -1, refused below.
    int32_t size = static_cast<int32_t>((uint32_t(hdr[0]) << 24) | (uint32_t(hdr[1]) << 16) |
                                        (uint32_t(hdr[2]) << 8) | uint32_t(hdr[3]));
    if (size < 0 || static_cast<size_t>(size) > max_frame_) {
      return TError::Transport(kTransportUnknown,
                               "Incorrect frame size (" + std::to_string(size) + ")");
    }
    size_t want = static_cast<size_t>(size);
    // Give back the memory of an earlier large frame.
    if (frame_.capacity() > (size_t(1) << 20) && want < (size_t(1) << 20)) std::string().swap(frame_);
    frame_.clear();
    // Reset together with frame_, since pos_ must not exceed its size: the unsigned subtractions
    // elsewhere would wrap.
    pos_ = 0;
    if (reserve_declared_) frame_.reserve(want);
    // Otherwise grow with the bytes received, never ahead of them.
    uint8_t chunk[kChunk];
    while (frame_.size() < want) {
      size_t n = std::min(kChunk, want - frame_.size());
      if (TError e = ReadFull(chunk, n, &clean)) {
        // Drops the partial frame, so that StartMessage cannot take it for unread input. Within a
        // body even an end between chunks is unexpected.
        frame_.clear();
        return e.IsEndOfFile() ? TError::Transport(kTransportEndOfFile, "unexpected EOF") : e;
      }
      frame_.append(reinterpret_cast<const char*>(chunk), n);
    }
    if (want > 0) return TError();
    // An empty frame holds nothing: go on with the next one.
  }
}

TError TFramedTransport::StartMessage() {
  if (pos_ < frame_.size()) return TError();
  return ReadFrame();
}

TError TFramedTransport::Consume(size_t n) {
  if (n > frame_.size() - pos_) return TError::Transport(kTransportEndOfFile, "EOF");
  pos_ += n;
  return TError();
}

void TFramedTransport::Overwrite(size_t at, const uint8_t* buf, size_t n) {
  // Compared in two steps because at + n could overflow. With 10 bytes written, at 8 and n 3 fail
  // (3 > 2) and nothing is copied.
  if (at > Written() || n > Written() - at) return;
  std::memcpy(wbuf_.data() + 4 + at, buf, n);
}

TError TFramedTransport::Flush() {
  size_t size = wbuf_.size() - 4;
  if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    wbuf_.resize(4);
    return TError::Transport(kTransportUnknown,
                             "frame of " + std::to_string(size) + " bytes is too large to send");
  }
  wbuf_[0] = static_cast<char>((size >> 24) & 0xff);
  wbuf_[1] = static_cast<char>((size >> 16) & 0xff);
  wbuf_[2] = static_cast<char>((size >> 8) & 0xff);
  wbuf_[3] = static_cast<char>(size & 0xff);
  TError e = stream_->WriteAll(reinterpret_cast<const uint8_t*>(wbuf_.data()), wbuf_.size());
  wbuf_.resize(4);
  // Above 4 MiB of capacity, asks for the memory back; smaller buffers are kept for the next
  // frame.
  if (wbuf_.capacity() > 4 * kChunk * 16) wbuf_.shrink_to_fit();
  return e;
}

}  // namespace platform::thrift
