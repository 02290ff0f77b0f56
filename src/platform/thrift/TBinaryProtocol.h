// TBinaryProtocol: the binary protocol over a framed transport.
//
// Writes strict message headers; reads strict and old-style ones. Integers
// are big-endian two's complement, a string is an i32 byte count and the
// bytes, a field header a type byte and an i16 id, a record ends with a zero
// byte. Every string length, list, set and map count is checked against what
// is left of the current frame before anything is allocated for it.
//
// Strings are read as the bytes that came. Every string written is valid
// UTF-8, since clients decode them strictly: valid UTF-8 goes out unchanged,
// and each maximal ill-formed subsequence of anything else (file names are
// bytes) as one U+FFFD.
//
// Does not own the transport; one connection, one thread.
#pragma once

#include <string_view>

#include "platform/thrift/TFramedTransport.h"
#include "platform/thrift/TProtocol.h"

namespace platform::thrift {

class TBinaryProtocol final : public TProtocol {
 public:
  explicit TBinaryProtocol(TFramedTransport* trans) : trans_(trans) {}

  TError ReadMessageBegin(std::string* name, int8_t* type, int32_t* seqid) override;
  TError ReadMessageEnd() override { return TError(); }
  TError ReadStructBegin() override { return TError(); }
  TError ReadStructEnd() override { return TError(); }
  TError ReadFieldBegin(int8_t* type, int16_t* id) override;
  TError ReadFieldEnd() override { return TError(); }
  TError ReadMapBegin(int8_t* key_type, int8_t* value_type, int32_t* size) override;
  TError ReadMapEnd() override { return TError(); }
  TError ReadListBegin(int8_t* elem_type, int32_t* size) override;
  TError ReadListBeginAs(int8_t read_as, int8_t* elem_type, int32_t* size) override;
  TError ReadListEnd() override { return TError(); }
  TError ReadSetBegin(int8_t* elem_type, int32_t* size) override;
  TError ReadSetEnd() override { return TError(); }
  TError ReadBool(bool* v) override;
  TError ReadByte(int8_t* v) override;
  TError ReadI16(int16_t* v) override;
  TError ReadI32(int32_t* v) override;
  TError ReadI64(int64_t* v) override;
  TError ReadDouble(double* v) override;
  TError ReadString(std::string* v) override;
  TError Skip(int8_t type, int depth = kDefaultSkipDepth) override;
  size_t RemainingBytes() const override { return trans_->RemainingBytes(); }

  TError WriteMessageBegin(const std::string& name, int8_t type, int32_t seqid) override;
  TError WriteMessageEnd() override { return TError(); }
  TError WriteStructBegin(const char*) override { return TError(); }
  TError WriteStructEnd() override { return TError(); }
  TError WriteFieldBegin(const char* name, int8_t type, int16_t id) override;
  TError WriteFieldEnd() override { return TError(); }
  TError WriteFieldStop() override;
  TError WriteMapBegin(int8_t key_type, int8_t value_type, int32_t size) override;
  TError WriteMapEnd() override { return TError(); }
  TError WriteListBegin(int8_t elem_type, int32_t size) override;
  TError WriteListEnd() override { return TError(); }
  TError WriteBool(bool v) override;
  TError WriteI32(int32_t v) override;
  TError WriteI64(int64_t v) override;
  TError WriteString(const std::string& v) override;
  TError Flush() override { return trans_->Flush(); }
  size_t WriteMark() const override { return trans_->Written(); }
  void DropWrittenAfter(size_t mark) override { trans_->Truncate(mark); }
  // The count follows the key and the value type bytes.
  void RewriteMapSize(size_t mark, int32_t size) override;

 private:
  TError ReadStringBody(int32_t size, std::string* v);
  // Writes `v` as a string, its bytes unchanged.
  TError WriteStringBytes(std::string_view v);
  // Reads a list header's element type and count, unchecked.
  TError ReadListHeader(int8_t* elem_type, int32_t* count);
  // Refuses a count of elements that what is left of the frame cannot hold.
  TError CheckCount(int32_t count, size_t min_elem_size);
  void WriteByte(int8_t v);
  void WriteI16(int16_t v);

  TFramedTransport* trans_;
};

// The smallest number of bytes one value of the type takes on the wire
// (1 for type codes the protocol does not know).
size_t MinSerializedSize(int8_t type);

}  // namespace platform::thrift
