// PngSize: a thumbnail's width and height, read from its PNG header. The
// grid lays each picture out at its own proportions before its bytes come;
// the catalogue keeps no size, but each thumbnail keeps its picture's.
//
// Only the first kPngHeadBytes of a file are read (signature and IHDR
// chunk), whatever the file holds. Stateless and thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace webgallery {

// The signature (8 bytes), then the IHDR chunk's length, type, width and height.
constexpr size_t kPngHeadBytes = 24;

struct PngSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The size in the first `n` bytes of a PNG file; false when they are not a
// PNG signature followed by an IHDR chunk of 13 bytes with a width and a
// height of 1 to 2^31-1, as the format allows.
bool ParsePngHead(const unsigned char* head, size_t n, PngSize* size);

enum class PngRead {
  kNoFile,  // no regular file could be opened at the path (absent, a link, a FIFO, a device, a folder)
  kNotPng,  // a regular file, whose head is no PNG header
  kRead,    // `size` holds its width and height
};

// The size of the PNG file at `path` (0 x 0 unless kRead). Only a regular
// file is read: a FIFO or device at `path` is never waited on.
PngRead ReadPngSize(const std::string& path, PngSize* size);

}  // namespace webgallery
