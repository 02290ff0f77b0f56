// A catalogue of many media files for the benchmarks of the file listing.
#pragma once

#include <string>

namespace benchutil {

// The throw-away key the listing benchmarks make their catalogues with.
inline constexpr char kListingBenchKey[] = "BE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3E";

// Fills the new catalogue at `path` (made with `key`) with one root path and
// `files` media files with full-length texts, each with its detail and
// detail link, in one transaction.
void PopulateFiles(const std::string& path, const char* key, int files);

}  // namespace benchutil
