// QR codes: a text made into a module matrix (libqrencode), and two pure
// renderers of a matrix: an SVG picture and terminal half blocks.
//
// A QrMatrix is a plain value; the renderers read it only. Encode may be
// called from any thread (libqrencode is built thread-safe on Debian).
// Both renderers put the 4-module light quiet zone around the code that
// readers need.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Error.h"

namespace platform::qr {

// The light border, in modules, that both renderers draw around the code.
inline constexpr int kQuietZone = 4;

// A square of modules, row by row; true is dark.
struct QrMatrix {
  int size = 0;
  std::vector<uint8_t> dark;  // size * size entries, 1 dark, 0 light

  bool Dark(int x, int y) const {
    return x >= 0 && y >= 0 && x < size && y < size && dark[static_cast<size_t>(y) * size + x] != 0;
  }
};

// Encodes `text` (any bytes) in byte mode at error correction level M, in
// the smallest version that holds it. An error for an empty text or one too
// long for a QR code (over 2,331 bytes at level M).
Error Encode(std::string_view text, QrMatrix* out);

// The code as an SVG document: one square of `module_px` pixels (at least 8;
// smaller values count as 8) per dark module on a white ground, the width and
// height given in pixels and no viewBox, so that a viewer draws it pixel for
// pixel and a decoder reads it as drawn.
std::string RenderSvg(const QrMatrix& m, int module_px = 8);

// The side of RenderSvg's picture in pixels.
int SvgSidePx(const QrMatrix& m, int module_px = 8);

// The code as lines of Unicode half blocks, two module rows per line, each
// line ending in '\n'. With `colour`, every line is drawn black on white
// (ANSI 256-colour codes, reset at the end of the line), which reads the same
// on dark and light terminals; without, the glyphs draw dark modules in the
// terminal's foreground and there are no control characters.
std::string RenderHalfBlocks(const QrMatrix& m, bool colour);

}  // namespace platform::qr
