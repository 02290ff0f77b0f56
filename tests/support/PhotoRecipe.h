// The recipe of a real-looking photo for thumbnail quality and speed checks:
// a plasma landscape (made at a quarter of the size and enlarged, so it is
// smooth like a photo and quick to make), a colour gradient blended over it,
// and lines of text, whose fine strokes are what a shrink may blur, saved as
// a JPEG of quality 92. The same seed gives the same photo. Header only: the
// tests and bench/ share it.
#pragma once

#include <string>
#include <vector>

namespace photorecipe {

// The arguments of /usr/bin/convert that write the photo to `out`.
inline std::vector<std::string> LikePhotoArgs(int width, int height, int seed, const std::string& out) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string quarter = std::to_string(width / 4 > 0 ? width / 4 : 1) + "x" +
                              std::to_string(height / 4 > 0 ? height / 4 : 1);
  static const char* const kGradients[] = {"navy-orange", "skyblue-darkgreen", "gold-purple", "white-sienna"};
  const int big = height / 20 > 8 ? height / 20 : 8;
  auto at = [&](int x, int y) {
    return "+" + std::to_string(width * x / 100) + "+" + std::to_string(height * y / 100);
  };
  return {"-seed", std::to_string(seed), "-size", quarter, "plasma:fractal", "-resize", size + "!",
          "(", "-size", size, std::string("gradient:") + kGradients[seed % 4], ")", "-compose", "overlay",
          "-composite", "-font", "DejaVu-Sans", "-fill", "white", "-stroke", "black", "-pointsize",
          std::to_string(big), "-annotate", at(8, 20), "Holiday " + std::to_string(2010 + seed % 10), "-stroke",
          "none", "-fill", "black", "-pointsize", std::to_string(big / 3), "-annotate", at(8, 60),
          "the quick brown fox jumps over the lazy dog 0123456789", "-pointsize", std::to_string(big / 6),
          "-annotate", at(50, 85), "small print: ISO 200 1/125 s f/5.6 24 mm", "-quality", "92", out};
}

}  // namespace photorecipe
