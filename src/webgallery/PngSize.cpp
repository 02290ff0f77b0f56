/*
 * Finds a PNG's size without decoding the picture: ReadPngSize gathers the head of the file, and
 * ParsePngHead checks length, signature, chunk and range before it fills the size, which stays 0 x
 * 0 on a refusal.
 */
#include "webgallery/PngSize.h"

#include <cstring>

#include "platform/fs/File.h"

namespace webgallery {

namespace {

uint32_t BigEndian32(const unsigned char* p) {
  // Most significant byte first: 00 00 01 00 gives 256. Widening before the shift keeps a high top
  // byte out of a signed int's sign bit.
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

}  // namespace

bool ParsePngHead(const unsigned char* head, size_t n, PngSize* size) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  *size = PngSize();
  if (n < kPngHeadBytes || std::memcmp(head, kSignature, 8) != 0) return false;
  if (BigEndian32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
  const uint32_t w = BigEndian32(head + 16), h = BigEndian32(head + 20);
  if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return false;
  size->width = w;
  size->height = h;
  return true;
}

PngRead ReadPngSize(const std::string& path, PngSize* size) {
  *size = PngSize();
  if (path.empty()) return PngRead::kNoFile;
  platform::fs::File f;
  if (platform::fs::File::OpenForReading(path, &f)) return PngRead::kNoFile;
  unsigned char head[kPngHeadBytes];
  size_t have = 0;
  // A read may return fewer bytes than asked, so it is repeated; at the end of the file or on an
  // error the parser gets a short head and refuses it.
  while (have < sizeof(head)) {
    size_t got = 0;
    if (f.ReadAt(have, reinterpret_cast<char*>(head) + have, sizeof(head) - have, &got) || got == 0) break;
    have += got;
  }
  return ParsePngHead(head, have, size) ? PngRead::kRead : PngRead::kNotPng;
}

}  // namespace webgallery
