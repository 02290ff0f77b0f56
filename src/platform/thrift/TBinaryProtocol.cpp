/*
 * Turns typed values into big-endian bytes on the framed transport and back. Composite reads are
 * built from ReadByte and the fixed-width integer readers, and their errors are passed straight
 * up. Lengths and counts taken from the wire are compared with the bytes left in the frame before
 * they are used, by CheckCount for containers and directly for strings. Skip walks a value of any
 * known type through the same readers, so it is held to the same checks. On the way out, strings
 * are made valid UTF-8 before their length is written.
 */
#include "platform/thrift/TBinaryProtocol.h"

#include <cstring>

#include "platform/base/Utf8.h"

namespace platform::thrift {

namespace {

// The upper half of a strict header word is the version and its lowest byte is the message type:
// 0x80010002 passes the mask test and carries type 2.
constexpr uint32_t kVersionMask = 0xffff0000u;
constexpr uint32_t kVersion1 = 0x80010000u;

TError InvalidDataLength() { return TError::Protocol(kProtocolInvalidData, "Invalid data length"); }

}  // namespace

// These are lower bounds for CheckCount. An empty string is still its 4-byte length, an empty
// record its stop byte, an empty list a type byte and a 4-byte count, and an empty map has one
// type byte more. No result is 0, so a large count cannot pass with nothing behind it.
size_t MinSerializedSize(int8_t type) {
  switch (type) {
    case T_BOOL:
    case T_BYTE:
    case T_STRUCT:
      return 1;
    case T_I16:
      return 2;
    case T_I32:
    case T_STRING:
      return 4;
    case T_I64:
    case T_DOUBLE:
      return 8;
    case T_SET:
    case T_LIST:
      return 5;
    case T_MAP:
      return 6;
    default:
      return 1;
  }
}

TError TBinaryProtocol::ReadMessageBegin(std::string* name, int8_t* type, int32_t* seqid) {
  if (TError e = trans_->StartMessage()) return e;
  int32_t size = 0;
  if (TError e = ReadI32(&size)) return e;
  // The sign tells the two header styles apart: the strict version sets the top bit and so reads
  // as negative, while an old-style name length does not.
  if (size < 0) {
    uint32_t word = static_cast<uint32_t>(size);
    if ((word & kVersionMask) != kVersion1) {
      return TError::Protocol(kProtocolBadVersion, "Bad version in ReadMessageBegin");
    }
    *type = static_cast<int8_t>(word & 0xff);
    if (TError e = ReadString(name)) return e;
    return ReadI32(seqid);
  }
  // Old-style header: the name's length, the name, the type byte, the id.
  if (TError e = ReadStringBody(size, name)) return e;
  if (TError e = ReadByte(type)) return e;
  return ReadI32(seqid);
}

// The outputs are set even on failure: the type becomes T_STOP if its byte cannot be read, and the
// id stays 0 until both of its bytes are in.
TError TBinaryProtocol::ReadFieldBegin(int8_t* type, int16_t* id) {
  *id = 0;
  int8_t t = 0;
  if (TError e = ReadByte(&t)) {
    *type = T_STOP;
    return e;
  }
  *type = t;
  // A stop byte stands alone, so reading an id here would eat into whatever follows the record.
  if (t == T_STOP) return TError();
  int16_t v = 0;
  if (TError e = ReadI16(&v)) return e;
  *id = v;
  return TError();
}

TError TBinaryProtocol::CheckCount(int32_t count, size_t min_elem_size) {
  if (count < 0) return InvalidDataLength();
  // The product is taken in 64 bits so that a large count cannot wrap to a small one. With 100
  // bytes left, 12 elements of at least 8 bytes pass (96) and 13 are refused (104).
  if (static_cast<uint64_t>(count) * min_elem_size > RemainingBytes()) return InvalidDataLength();
  return TError();
}

TError TBinaryProtocol::ReadMapBegin(int8_t* key_type, int8_t* value_type, int32_t* size) {
  *size = 0;
  if (TError e = ReadByte(key_type)) return e;
  if (TError e = ReadByte(value_type)) return e;
  int32_t n = 0;
  if (TError e = ReadI32(&n)) return e;
  // Each entry needs room for a key and a value: an i32 to string map takes at least 4 + 4 = 8
  // bytes per entry, so a count of 10 needs 80 bytes left. The size stays 0 if this fails.
  if (TError e = CheckCount(n, MinSerializedSize(*key_type) + MinSerializedSize(*value_type))) return e;
  *size = n;
  return TError();
}

TError TBinaryProtocol::ReadListHeader(int8_t* elem_type, int32_t* count) {
  if (TError e = ReadByte(elem_type)) return e;
  return ReadI32(count);
}

TError TBinaryProtocol::ReadListBegin(int8_t* elem_type, int32_t* size) {
  *size = 0;
  int32_t n = 0;
  if (TError e = ReadListHeader(elem_type, &n)) return e;
  if (TError e = CheckCount(n, MinSerializedSize(*elem_type))) return e;
  *size = n;
  return TError();
}

// Works like ReadListBegin, but sizes the elements by read_as, the type the caller names, and not
// by the type on the wire, which is still handed back in elem_type.
TError TBinaryProtocol::ReadListBeginAs(int8_t read_as, int8_t* elem_type, int32_t* size) {
  *size = 0;
  int32_t n = 0;
  if (TError e = ReadListHeader(elem_type, &n)) return e;
  if (TError e = CheckCount(n, MinSerializedSize(read_as))) return e;
  *size = n;
  return TError();
}

TError TBinaryProtocol::ReadSetBegin(int8_t* elem_type, int32_t* size) {
  return ReadListBegin(elem_type, size);
}

TError TBinaryProtocol::ReadBool(bool* v) {
  int8_t b = 0;
  if (TError e = ReadByte(&b)) return e;
  *v = b != 0;
  return TError();
}

TError TBinaryProtocol::ReadByte(int8_t* v) {
  uint8_t b = 0;
  if (TError e = trans_->Read(&b, 1)) return e;
  *v = static_cast<int8_t>(b);
  return TError();
}

// The bytes are combined as unsigned values, so no sign bit spreads before the final cast: 0xff
// 0xfe becomes 0xfffe, which is -2.
TError TBinaryProtocol::ReadI16(int16_t* v) {
  uint8_t b[2];
  if (TError e = trans_->Read(b, 2)) return e;
  *v = static_cast<int16_t>((uint16_t(b[0]) << 8) | uint16_t(b[1]));
  return TError();
}

TError TBinaryProtocol::ReadI32(int32_t* v) {
  uint8_t b[4];
  if (TError e = trans_->Read(b, 4)) return e;
  *v = static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) |
                            uint32_t(b[3]));
  return TError();
}

TError TBinaryProtocol::ReadI64(int64_t* v) {
  uint8_t b[8];
  if (TError e = trans_->Read(b, 8)) return e;
  uint64_t u = 0;
  // Each step moves the earlier bytes up by eight bits, so the first byte read ends as the
  // highest.
  for (uint8_t x : b) u = (u << 8) | x;
  *v = static_cast<int64_t>(u);
  return TError();
}

TError TBinaryProtocol::ReadDouble(double* v) {
  int64_t bits = 0;
  if (TError e = ReadI64(&bits)) return e;
  // Copying the bits keeps the exact IEEE 754 pattern, where a cast would convert the integer's
  // value.
  std::memcpy(v, &bits, sizeof bits);
  return TError();
}

TError TBinaryProtocol::ReadString(std::string* v) {
  int32_t size = 0;
  if (TError e = ReadI32(&size)) return e;
  return ReadStringBody(size, v);
}

TError TBinaryProtocol::ReadStringBody(int32_t size, std::string* v) {
  // The length is tested before the bytes are taken and the string is allocated, so a false length
  // costs no memory. A length of 0 passes.
  if (size < 0 || static_cast<size_t>(size) > RemainingBytes()) return InvalidDataLength();
  const char* at = trans_->Take(static_cast<size_t>(size));
  if (at == nullptr) return TError::Transport(kTransportEndOfFile, "EOF");
  v->assign(at, static_cast<size_t>(size));
  return TError();
}

// The depth falls by one for each level of nesting, which bounds the recursion on deeply nested
// input. Scalars inside a container use a level too: with depth 1 an empty list can be skipped,
// but a list with one element fails.
TError TBinaryProtocol::Skip(int8_t type, int depth) {
  if (depth <= 0) return TError::Protocol(kProtocolDepthLimit, "Depth limit exceeded");
  switch (type) {
    case T_BOOL:
    case T_BYTE:
      return trans_->Consume(1);
    case T_I16:
      return trans_->Consume(2);
    case T_I32:
      return trans_->Consume(4);
    case T_I64:
    case T_DOUBLE:
      return trans_->Consume(8);
    case T_STRING: {
      int32_t size = 0;
      if (TError e = ReadI32(&size)) return e;
      if (size < 0 || static_cast<size_t>(size) > RemainingBytes()) return InvalidDataLength();
      return trans_->Consume(static_cast<size_t>(size));
    }
    case T_STRUCT: {
      if (TError e = ReadStructBegin()) return e;
      for (;;) {
        int8_t ft = 0;
        int16_t id = 0;
        if (TError e = ReadFieldBegin(&ft, &id)) return e;
        if (ft == T_STOP) break;
        if (TError e = Skip(ft, depth - 1)) return e;
        if (TError e = ReadFieldEnd()) return e;
      }
      return ReadStructEnd();
    }
    case T_MAP: {
      int8_t kt = 0, vt = 0;
      int32_t n = 0;
      // ReadMapBegin has already checked the count against the frame, which also bounds this loop.
      if (TError e = ReadMapBegin(&kt, &vt, &n)) return e;
      for (int32_t i = 0; i < n; ++i) {
        if (TError e = Skip(kt, depth - 1)) return e;
        if (TError e = Skip(vt, depth - 1)) return e;
      }
      return ReadMapEnd();
    }
    case T_SET:
    case T_LIST: {
      int8_t et = 0;
      int32_t n = 0;
      if (TError e = ReadListBegin(&et, &n)) return e;
      for (int32_t i = 0; i < n; ++i) {
        if (TError e = Skip(et, depth - 1)) return e;
      }
      return ReadListEnd();
    }
    // A value of unknown type has no known length, so there is no way to find where the next one
    // starts.
    default:
      return TError::Protocol(kProtocolInvalidData, "Unknown data type " + std::to_string(type));
  }
}

void TBinaryProtocol::WriteByte(int8_t v) {
  uint8_t b = static_cast<uint8_t>(v);
  trans_->Write(&b, 1);
}

void TBinaryProtocol::WriteI16(int16_t v) {
  uint16_t u = static_cast<uint16_t>(v);
  uint8_t b[2] = {uint8_t(u >> 8), uint8_t(u)};
  trans_->Write(b, 2);
}

TError TBinaryProtocol::WriteBool(bool v) {
  WriteByte(v ? 1 : 0);
  return TError();
}

TError TBinaryProtocol::WriteI32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  uint8_t b[4] = {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
  trans_->Write(b, 4);
  return TError();
}

TError TBinaryProtocol::WriteI64(int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  uint8_t b[8];
  // Filled from the last byte back, taking the lowest eight bits each time, which gives big-endian
  // order.
  for (int i = 7; i >= 0; --i) {
    b[i] = uint8_t(u);
    u >>= 8;
  }
  trans_->Write(b, 8);
  return TError();
}

TError TBinaryProtocol::WriteString(const std::string& v) {
  // Valid UTF-8, the common case, goes out byte for byte with no copy.
  if (platform::ValidUtf8Prefix(v) == v.size()) return WriteStringBytes(v);
  std::string valid;
  // U+FFFD takes three bytes, so replacing a single bad byte adds two; the spare 8 bytes cover
  // four such replacements before the buffer has to grow.
  valid.reserve(v.size() + 8);
  platform::AppendValidUtf8(&valid, v);
  return WriteStringBytes(valid);
}

TError TBinaryProtocol::WriteStringBytes(std::string_view v) {
  // The length goes out as an i32, so anything above 2147483647 bytes would turn negative in the
  // cast below.
  if (v.size() > 0x7fffffffu) {
    return TError::Protocol(kProtocolSizeLimit, "string of " + std::to_string(v.size()) + " bytes is too long");
  }
  if (TError e = WriteI32(static_cast<int32_t>(v.size()))) return e;
  trans_->Write(reinterpret_cast<const uint8_t*>(v.data()), v.size());
  return TError();
}

TError TBinaryProtocol::WriteMessageBegin(const std::string& name, int8_t type, int32_t seqid) {
  // The cast to uint8_t keeps a negative type from being sign-extended over the version bits.
  if (TError e = WriteI32(static_cast<int32_t>(kVersion1 | static_cast<uint8_t>(type)))) return e;
  if (TError e = WriteString(name)) return e;
  return WriteI32(seqid);
}

// The field name is not sent; a reader knows the field by its id and type alone.
TError TBinaryProtocol::WriteFieldBegin(const char*, int8_t type, int16_t id) {
  WriteByte(type);
  WriteI16(id);
  return TError();
}

TError TBinaryProtocol::WriteFieldStop() {
  WriteByte(T_STOP);
  return TError();
}

TError TBinaryProtocol::WriteMapBegin(int8_t key_type, int8_t value_type, int32_t size) {
  WriteByte(key_type);
  WriteByte(value_type);
  return WriteI32(size);
}

// The mark must be the write position from just before WriteMapBegin. With a mark of 100, the type
// bytes are at 100 and 101 and the count is replaced at 102 to 105, its width unchanged.
void TBinaryProtocol::RewriteMapSize(size_t mark, int32_t size) {
  uint32_t u = static_cast<uint32_t>(size);
  uint8_t b[4] = {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
  trans_->Overwrite(mark + 2, b, 4);
}

TError TBinaryProtocol::WriteListBegin(int8_t elem_type, int32_t size) {
  WriteByte(elem_type);
  return WriteI32(size);
}

}  // namespace platform::thrift
