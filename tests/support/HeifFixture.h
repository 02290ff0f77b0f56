// HEIF files with EXIF and a rotation box, written by the tests.
//
// The image converter writes a HEIC or AVIF without EXIF and without a
// rotation; EditHeif rewrites such a file's boxes: it adds the EXIF block of
// a JPEG as an "Exif" item of the primary image and, when asked, an "irot"
// property to the primary image, and lays the items' data out in one "mdat"
// after the "meta" box, with the item locations in one of two forms.
#pragma once

#include <string>

namespace testutil {

enum class HeifLayout {
  kExtentOffsets,  // each extent's offset is its place in the file (as phones write)
  kBaseOffsets,    // each item's base offset is its place, its extents at 0 (as libheif writes)
};

struct HeifEdit {
  std::string exifFromJpeg;  // a JPEG whose EXIF block becomes the Exif item; empty: none
  int quarterTurns = 0;      // the irot angle: anticlockwise quarter turns, 0 writes no irot
  HeifLayout layout = HeifLayout::kExtentOffsets;
};

// Reads the HEIF file `in` (one primary image, its data in the file or in
// "idat"), applies `edit` and writes `out`. False when `in` is not such a
// file or the JPEG has no EXIF block.
bool EditHeif(const std::string& in, const std::string& out, const HeifEdit& edit);

}  // namespace testutil
