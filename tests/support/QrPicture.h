// Pictures of QR codes drawn as terminal half blocks, for decoders.
#pragma once

#include <string>

namespace testutil {

// The lines of `text` that hold half blocks ("▀", "▄", "█"), as a greyscale
// PGM picture: each glyph two modules high, each module `px` pixels square,
// a drawn half black, everything else white, with a white margin of four
// modules around. Lines may have lost their trailing blanks (a captured
// screen); other characters on a line count as white.
std::string HalfBlocksToPgm(const std::string& text, int px = 4);

}  // namespace testutil
