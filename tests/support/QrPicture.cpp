/*
 * Turns captured terminal text into a binary greyscale picture in two passes: the text is first
 * decoded into rows of two-bit cells, then each pixel is mapped back to its cell.
 */
#include "support/QrPicture.h"

#include <algorithm>
#include <sstream>
#include <vector>

namespace testutil {

std::string HalfBlocksToPgm(const std::string& text, int px) {
  // Each glyph as two modules: 1 top, 2 bottom.
  std::vector<std::vector<int>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<int> row;
    bool any = false;
    for (size_t i = 0; i < line.size();) {
      int cell = 0;
      // Each block glyph is three bytes long in UTF-8, hence the length 3 here and in the step
      // below.
      if (line.compare(i, 3, "\u2580") == 0) cell = 1;
      if (line.compare(i, 3, "\u2584") == 0) cell = 2;
      if (line.compare(i, 3, "\u2588") == 0) cell = 3;
      const unsigned char c = static_cast<unsigned char>(line[i]);
      // Steps over a whole character by its lead byte, so a multi-byte character still takes one
      // column.
      i += cell ? 3 : (c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4);
      any = any || cell != 0;
      row.push_back(cell);
    }
    // Lines without a block are dropped, blank ones included, so text around the code adds no
    // height.
    if (any) rows.push_back(row);
  }
  size_t width = 0;
  for (const auto& r : rows) width = std::max(width, r.size());
  const int margin = 4;
  const int w = static_cast<int>(width) + 2 * margin, h = static_cast<int>(rows.size()) * 2 + 2 * margin;
  std::string pgm = "P5 " + std::to_string(w * px) + " " + std::to_string(h * px) + " 255\n";
  for (int y = 0; y < h * px; ++y) {
    // Negative inside most of the margin. With px = 4, y = 16 gives module 0, the first row of the
    // code.
    const int my = y / px - margin;
    for (int x = 0; x < w * px; ++x) {
      const int mx = x / px - margin;
      bool dark = false;
      if (my >= 0 && mx >= 0 && my / 2 < static_cast<int>(rows.size()) &&
          mx < static_cast<int>(rows[my / 2].size())) {
        // Even module rows test the top bit and odd ones the bottom: module row 3 reads bit 2 of
        // text row 1.
        dark = rows[my / 2][mx] & (my % 2 == 0 ? 1 : 2);
      }
      pgm += dark ? '\0' : '\xff';
    }
  }
  return pgm;
}

}  // namespace testutil
