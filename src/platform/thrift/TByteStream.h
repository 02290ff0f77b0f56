// TByteStream: the raw two-way byte channel under the framed transport.
//
// A socket in the server, a memory buffer in tests and the fuzz target. One
// stream serves one connection and is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/thrift/TError.h"

namespace platform::thrift {

class TByteStream {
 public:
  virtual ~TByteStream() = default;
  // Reads between 1 and `max` bytes into `buf`; *got == 0 means end of input.
  virtual TError ReadSome(uint8_t* buf, size_t max, size_t* got) = 0;
  // Writes all `n` bytes or fails.
  virtual TError WriteAll(const uint8_t* buf, size_t n) = 0;
};

// A stream over a fixed input; whatever is written is collected in output().
class TMemoryStream : public TByteStream {
 public:
  explicit TMemoryStream(std::string input) : input_(std::move(input)) {}
  TError ReadSome(uint8_t* buf, size_t max, size_t* got) override;
  TError WriteAll(const uint8_t* buf, size_t n) override;
  const std::string& output() const { return output_; }

 private:
  std::string input_;
  size_t pos_ = 0;
  std::string output_;
};

// A stream over a connected socket. It does not own the descriptor.
class TSocketStream : public TByteStream {
 public:
  explicit TSocketStream(int fd) : fd_(fd) {}
  TError ReadSome(uint8_t* buf, size_t max, size_t* got) override;
  TError WriteAll(const uint8_t* buf, size_t n) override;

 private:
  int fd_;
};

}  // namespace platform::thrift
