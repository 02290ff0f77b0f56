/*
 * Tells a picture's format and, for a JPEG, its size from a few small reads. ReadPictureHead opens
 * the file and passes its descriptor to ReadPictureHeadOf, which wraps it in a HeadReader. Both
 * parsers take their bytes only through that reader, so they do not depend on a file. HEIF is
 * tried only when the JPEG start is missing. On short or malformed data ParseJpegHead stops and
 * returns what it has found so far.
 */
#include "localfile/picturehead.h"

#include <algorithm>

#include "platform/fs/File.h"

namespace localfile {
namespace {

// The caller must have checked that at + 1 is inside b. Bytes 0x01 0x2C give 300.
uint32_t Be16(const std::string& b, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(b[at])) << 8) |
         static_cast<unsigned char>(b[at + 1]);
}

// Frame headers: SOF0-SOF15 but DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameHeader(unsigned char m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

// Markers without a length: TEM and RST0-RST7.
bool IsStandalone(unsigned char m) { return m == 0x01 || (m >= 0xD0 && m <= 0xD7); }

}  // namespace

PictureHead ParseJpegHead(const HeadReader& read) {
  PictureHead head;
  std::string b;
  if (!read(0, 4, &b) || b.size() < 3) return head;
  if (static_cast<unsigned char>(b[0]) != 0xFF || static_cast<unsigned char>(b[1]) != 0xD8 ||
      static_cast<unsigned char>(b[2]) != 0xFF)
    return head;
  head.jpeg = true;
  // Offset 2 is the 0xFF just checked as the third byte, which opens the first marker.
  uint64_t at = 2;
  for (int segment = 0; segment < kMaxJpegSegments && at < kMaxJpegHeadBytes; ++segment) {
    // A marker: 0xFF, any number of fill bytes 0xFF, then its code.
    if (!read(at, 16, &b) || b.size() < 2 || static_cast<unsigned char>(b[0]) != 0xFF) return head;
    size_t i = 1;
    while (i < b.size() && static_cast<unsigned char>(b[i]) == 0xFF) ++i;
    if (i >= b.size()) {
      at += i;  // a long run of fill bytes: read on from its end
      continue;
    }
    const unsigned char marker = static_cast<unsigned char>(b[i]);
    if (marker == 0x00 || marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return head;  // no frame header first
    if (IsStandalone(marker)) {
      at += i + 1;
      continue;
    }
    if (b.size() < i + 3) return head;
    const uint32_t length = Be16(b, i + 1);
    // The length counts its own two bytes, so a value below 2 is malformed.
    if (length < 2) return head;
    if (IsFrameHeader(marker)) {
      // length, precision, height, width
      if (length < 8 || b.size() < i + 8) return head;
      // With i = 1 the height is in bytes 5 and 6 and the width in 7 and 8, within the 9 bytes the
      // check above asks for.
      head.height = Be16(b, i + 4);
      head.width = Be16(b, i + 6);
      return head;
    }
    // Steps over fill bytes, code and segment: from 2, with i = 1 and length 16, the next marker
    // is at 20.
    at += i + 1 + length;
  }
  return head;
}

bool IsHeifHead(const HeadReader& read) {
  std::string b;
  if (!read(0, 128, &b) || b.size() < 16 || b.compare(4, 4, "ftyp") != 0) return false;
  const uint32_t size = (Be16(b, 0) << 16) | Be16(b, 2);
  if (size < 16) return false;
  static const char* const kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm",
                                        "hevs", "mif1", "msf1", "mif2", "avif", "avis"};
  auto named = [&b](size_t at) {
    for (const char* brand : kBrands) {
      if (b.compare(at, 4, brand) == 0) return true;
    }
    return false;
  };
  if (named(8)) return true;
  // The box may be longer than the 128 bytes asked for, so the search ends at whichever is
  // shorter.
  const size_t end = std::min<size_t>(b.size(), size);
  // The major brand is in bytes 8 to 11 and the minor version in 12 to 15, so the compatible
  // brands start at 16; a 24-byte box holds two.
  for (size_t at = 16; at + 4 <= end; at += 4) {
    if (named(at)) return true;
  }
  return false;
}

PictureHead ReadPictureHeadOf(int fd, const std::string& path) {
  if (fd < 0) return PictureHead();
  const HeadReader read = [fd, &path](uint64_t offset, size_t size, std::string* out) {
    out->assign(size, '\0');
    size_t got = 0;
    if (platform::fs::ReadAtDescriptor(fd, path, offset, out->data(), size, &got)) return false;
    // A short read still counts as a success; the parsers check the size of what they got.
    out->resize(got);
    return true;
  };
  PictureHead head = ParseJpegHead(read);
  if (!head.jpeg) head.heif = IsHeifHead(read);
  return head;
}

PictureHead ReadPictureHead(const std::string& path) {
  platform::fs::File file;
  if (platform::fs::File::OpenForReading(path, &file)) return PictureHead();
  return ReadPictureHeadOf(file.fd(), path);
}

}  // namespace localfile
