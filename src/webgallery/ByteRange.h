// Conditional and partial answers for files: the Range header (one range of
// bytes; several ranges get the whole file, which the standard allows) and
// the If-Range check against the file's ETag; If-None-Match is checked as
// for the page's files. Pure; tested as tables.
#pragma once

#include <cstdint>
#include <string>

#include "webstatic/StaticFiles.h"

namespace webgallery {

struct RangeDecision {
  enum Kind { kWhole, kPartial, kUnsatisfiable } kind = kWhole;
  uint64_t offset = 0;
  uint64_t length = 0;
};

// The stretch of a file of `size` bytes that `range` (null: no header) asks
// for. `ifRange` (null: no header) must equal `etag` for the range to count.
// A header that does not parse is ignored (the whole file).
RangeDecision DecideRange(const std::string* range, const std::string* ifRange, const std::string& etag,
                          uint64_t size);

// True when If-None-Match (null: none) names `etag` or is "*": the check of
// the page's files, the same for originals and thumbnails.
using webstatic::NoneMatchHits;

}  // namespace webgallery
