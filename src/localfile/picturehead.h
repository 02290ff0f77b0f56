// PictureHead: what the first bytes of a picture file tell about it, read
// from its content (never from its name): whether it is a JPEG, and its
// stored width and height, or a HEIF-family file.
//
// The converter is told to shrink a JPEG while it decodes it; the format
// comes from the content because the name may carry any extension (a raw
// photo's preview is written under the thumbnail's name, an upload may be
// misnamed) or none at all. A JPEG's size lies in its frame header, after
// the APPn segments (EXIF, ICC profile), which ParseJpegHead steps over by
// their lengths without reading them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace localfile {

struct PictureHead {
  bool jpeg = false;    // the content starts as a JPEG does
  bool heif = false;    // an ISO media file of the HEIF family (HEIC, HEIF, AVIF)
  uint32_t width = 0;   // stored size from the frame header; 0 when not found
  uint32_t height = 0;

  // A JPEG whose stored size is known.
  bool SizedJpeg() const { return jpeg && width > 0 && height > 0; }
};

// Reads up to `size` bytes at `offset` into `out` (fewer at the end of the
// data); false when the data cannot be read.
using HeadReader = std::function<bool(uint64_t offset, size_t size, std::string* out)>;

// Follows a JPEG's segments from its start to the frame header. Reads at
// most kMaxJpegSegments segment headers, none past kMaxJpegHeadBytes.
PictureHead ParseJpegHead(const HeadReader& read);

// True when the data starts with an ISO media "ftyp" box that names a brand
// of the HEIF family as its major or one of its compatible brands.
bool IsHeifHead(const HeadReader& read);

inline constexpr int kMaxJpegSegments = 256;
inline constexpr uint64_t kMaxJpegHeadBytes = 16u << 20;

// The head of the regular file at `path`; an unreadable file gives an empty
// head (not a JPEG), and the converter then gets the arguments it always had.
PictureHead ReadPictureHead(const std::string& path);
// The same, of an open file that stays the caller's.
PictureHead ReadPictureHeadOf(int fd, const std::string& path);

}  // namespace localfile
