// WireBytes: builds raw binary-protocol bytes for tests, byte by byte.
//
//   std::string call = WireBytes().Call("GetServiceVersion", 5).Stop().Framed();
#pragma once

#include <cstdint>
#include <string>

namespace testutil {

class WireBytes {
 public:
  WireBytes& Byte(int v) {
    s_ += static_cast<char>(static_cast<uint8_t>(v));
    return *this;
  }
  WireBytes& I16(int16_t v) { return Byte((uint16_t(v) >> 8) & 0xff).Byte(uint16_t(v) & 0xff); }
  WireBytes& I32(int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    return Byte(u >> 24).Byte((u >> 16) & 0xff).Byte((u >> 8) & 0xff).Byte(u & 0xff);
  }
  WireBytes& I64(int64_t v) {
    uint64_t u = static_cast<uint64_t>(v);
    for (int i = 7; i >= 0; --i) Byte(static_cast<int>((u >> (8 * i)) & 0xff));
    return *this;
  }
  WireBytes& Raw(const std::string& b) {
    s_ += b;
    return *this;
  }
  WireBytes& Str(const std::string& v) { return I32(static_cast<int32_t>(v.size())).Raw(v); }
  // A field header: type code and id.
  WireBytes& Field(int type, int16_t id) { return Byte(type).I16(id); }
  WireBytes& Stop() { return Byte(0); }
  // A strict message header.
  WireBytes& Msg(const std::string& name, int type, int32_t seqid) {
    return I32(static_cast<int32_t>(0x80010000u | uint32_t(type))).Str(name).I32(seqid);
  }
  WireBytes& Call(const std::string& name, int32_t seqid) { return Msg(name, 1, seqid); }
  // An old-style message header: name length, name, type byte, sequence id.
  WireBytes& OldMsg(const std::string& name, int type, int32_t seqid) {
    return Str(name).Byte(type).I32(seqid);
  }

  const std::string& str() const { return s_; }
  size_t size() const { return s_.size(); }
  // The bytes as one frame: a four-byte big-endian length, then the bytes.
  std::string Framed() const { return WireBytes().I32(static_cast<int32_t>(s_.size())).Raw(s_).str(); }

 private:
  std::string s_;
};

// Upper-case hexadecimal text of bytes, two digits a byte, for readable
// assertion failures.
inline std::string Hex(const std::string& b) {
  static const char* d = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : b) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

}  // namespace testutil
