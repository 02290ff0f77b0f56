// FailingProtocol: a write-only protocol whose n-th write step fails with the
// transport error "boom"; the steps before it succeed and write nothing.
#pragma once

#include "platform/thrift/TProtocol.h"

namespace testutil {

// Lets a test break serialization at a chosen point and see whether the error reaches the caller.
// Every write call and Flush goes through Step, which advances one shared counter and compares it
// with the chosen position. Reads all go to No, whose plain error cannot be mistaken for the
// transport error a test waits for, and they leave the counter alone.
class FailingProtocol : public platform::thrift::TProtocol {
 public:
  using TError = platform::thrift::TError;
  // Steps count from 1, so 0 or a negative value never fails. Such a run gives the total in
  // steps(), and a test can then try each position from 1 up to it.
  explicit FailingProtocol(int fail_at) : fail_at_(fail_at) {}
  int steps() const { return steps_; }

  TError ReadMessageBegin(std::string*, int8_t*, int32_t*) override { return No(); }
  TError ReadMessageEnd() override { return No(); }
  TError ReadStructBegin() override { return No(); }
  TError ReadStructEnd() override { return No(); }
  TError ReadFieldBegin(int8_t*, int16_t*) override { return No(); }
  TError ReadFieldEnd() override { return No(); }
  TError ReadMapBegin(int8_t*, int8_t*, int32_t*) override { return No(); }
  TError ReadMapEnd() override { return No(); }
  TError ReadListBegin(int8_t*, int32_t*) override { return No(); }
  TError ReadListBeginAs(int8_t, int8_t*, int32_t*) override { return No(); }
  TError ReadListEnd() override { return No(); }
  TError ReadSetBegin(int8_t*, int32_t*) override { return No(); }
  TError ReadSetEnd() override { return No(); }
  TError ReadBool(bool*) override { return No(); }
  TError ReadByte(int8_t*) override { return No(); }
  TError ReadI16(int16_t*) override { return No(); }
  TError ReadI32(int32_t*) override { return No(); }
  TError ReadI64(int64_t*) override { return No(); }
  TError ReadDouble(double*) override { return No(); }
  TError ReadString(std::string*) override { return No(); }
  TError Skip(int8_t, int) override { return No(); }
  size_t RemainingBytes() const override { return 0; }

  TError WriteMessageBegin(const std::string&, int8_t, int32_t) override { return Step(); }
  TError WriteMessageEnd() override { return Step(); }
  TError WriteStructBegin(const char*) override { return Step(); }
  TError WriteStructEnd() override { return Step(); }
  TError WriteFieldBegin(const char*, int8_t, int16_t) override { return Step(); }
  TError WriteFieldEnd() override { return Step(); }
  TError WriteFieldStop() override { return Step(); }
  TError WriteMapBegin(int8_t, int8_t, int32_t) override { return Step(); }
  TError WriteMapEnd() override { return Step(); }
  TError WriteListBegin(int8_t, int32_t) override { return Step(); }
  TError WriteListEnd() override { return Step(); }
  TError WriteBool(bool) override { return Step(); }
  TError WriteI32(int32_t) override { return Step(); }
  TError WriteI64(int64_t) override { return Step(); }
  TError WriteString(const std::string&) override { return Step(); }
  TError Flush() override { return Step(); }
  // No bytes are kept, so the mark stays 0 and there is nothing to drop or rewrite. These calls
  // have no error to return and do not count as steps.
  size_t WriteMark() const override { return 0; }
  void DropWrittenAfter(size_t) override {}
  void RewriteMapSize(size_t, int32_t) override {}

 private:
  static TError No() { return TError::Plain("not readable"); }
  TError Step() {
    ++steps_;
    // Equality makes exactly one step fail. With fail_at 3, steps 1 and 2 succeed, 3 fails and a
    // fourth would succeed again, so steps() above 3 shows that the writer carried on after the
    // error.
    if (steps_ == fail_at_) return TError::Transport(platform::thrift::kTransportNotOpen, "boom");
    return TError();
  }
  int fail_at_;
  int steps_ = 0;
};

}  // namespace testutil
