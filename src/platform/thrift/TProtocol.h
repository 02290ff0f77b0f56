// TProtocol: the steps of the wire protocol that records and processors use.
//
// Every step returns an empty TError on success. Reads are bounded by the
// input the transport holds: lengths and counts that cannot fit are refused
// before anything is set aside for them. Names passed to the write steps are
// for protocols that carry them; the binary protocol writes none.
#pragma once

#include <cstdint>
#include <string>

#include "platform/thrift/TError.h"
#include "platform/thrift/TType.h"

namespace platform::thrift {

class TProtocol {
 public:
  virtual ~TProtocol() = default;

  virtual TError ReadMessageBegin(std::string* name, int8_t* type, int32_t* seqid) = 0;
  virtual TError ReadMessageEnd() = 0;
  virtual TError ReadStructBegin() = 0;
  virtual TError ReadStructEnd() = 0;
  // On failure *id is 0.
  virtual TError ReadFieldBegin(int8_t* type, int16_t* id) = 0;
  virtual TError ReadFieldEnd() = 0;
  virtual TError ReadMapBegin(int8_t* key_type, int8_t* value_type, int32_t* size) = 0;
  virtual TError ReadMapEnd() = 0;
  virtual TError ReadListBegin(int8_t* elem_type, int32_t* size) = 0;
  // Reads a list header whose elements the caller reads as `read_as`,
  // whatever type the header names: the count is bounded by values of
  // `read_as` rather than of the named type.
  virtual TError ReadListBeginAs(int8_t read_as, int8_t* elem_type, int32_t* size) = 0;
  virtual TError ReadListEnd() = 0;
  virtual TError ReadSetBegin(int8_t* elem_type, int32_t* size) = 0;
  virtual TError ReadSetEnd() = 0;
  virtual TError ReadBool(bool* v) = 0;
  virtual TError ReadByte(int8_t* v) = 0;
  virtual TError ReadI16(int16_t* v) = 0;
  virtual TError ReadI32(int32_t* v) = 0;
  virtual TError ReadI64(int64_t* v) = 0;
  virtual TError ReadDouble(double* v) = 0;
  // On failure *v is as it was; on success it takes the bytes, keeping its
  // buffer where they fit.
  virtual TError ReadString(std::string* v) = 0;
  // Skips one value of the given type, nested values included, at most
  // `depth` levels deep.
  virtual TError Skip(int8_t type, int depth = kDefaultSkipDepth) = 0;
  // Bytes of input left in the current frame.
  virtual size_t RemainingBytes() const = 0;

  virtual TError WriteMessageBegin(const std::string& name, int8_t type, int32_t seqid) = 0;
  virtual TError WriteMessageEnd() = 0;
  virtual TError WriteStructBegin(const char* name) = 0;
  virtual TError WriteStructEnd() = 0;
  virtual TError WriteFieldBegin(const char* name, int8_t type, int16_t id) = 0;
  virtual TError WriteFieldEnd() = 0;
  virtual TError WriteFieldStop() = 0;
  virtual TError WriteMapBegin(int8_t key_type, int8_t value_type, int32_t size) = 0;
  virtual TError WriteMapEnd() = 0;
  virtual TError WriteListBegin(int8_t elem_type, int32_t size) = 0;
  virtual TError WriteListEnd() = 0;
  virtual TError WriteBool(bool v) = 0;
  virtual TError WriteI32(int32_t v) = 0;
  virtual TError WriteI64(int64_t v) = 0;
  // Writes `v` as valid UTF-8: bytes that are not are replaced.
  virtual TError WriteString(const std::string& v) = 0;
  // Sends what was written since the last flush.
  virtual TError Flush() = 0;

  // Going back over what was written but not yet sent, for replies written
  // while their values are produced. A mark is the number of bytes written
  // since the last flush.
  virtual size_t WriteMark() const = 0;
  // Forgets what was written after `mark`.
  virtual void DropWrittenAfter(size_t mark) = 0;
  // Sets the count of the map header whose WriteMapBegin was called at `mark`.
  virtual void RewriteMapSize(size_t mark, int32_t size) = 0;
};

}  // namespace platform::thrift
