/*
 * Builds the argument lists for the converter and the video tool, and starts neither. PictureArgs
 * works out the finished size with FitInBox so that a large JPEG can be decoded small, and adds
 * the turn from UprightArgs; VideoFrameArgs writes the same size rule as a filter expression. The
 * functions share no state, so calls may overlap.
 */
#include "localfile/toolargs.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace localfile {
namespace {

std::string Size(uint32_t width, uint32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

// 0, 1 and values above 8 add no arguments, so the picture stays as stored.
std::vector<std::string> UprightArgs(uint32_t orientation) {
  switch (orientation) {
    case 2: return {"-flop"};
    case 3: return {"-rotate", "180"};
    case 4: return {"-flip"};
    case 5: return {"-transpose"};
    case 6: return {"-rotate", "90"};
    case 7: return {"-transverse"};
    case 8: return {"-rotate", "-90"};
    default: return {};
  }
}

bool SwapsSides(uint32_t orientation) { return orientation >= 5 && orientation <= 8; }

// The smaller ratio wins, and it may enlarge: 4000x2000 in 512x384 gives min(0.128, 0.192), so
// 512x256. A zero side leaves the scale at 1.
PixelSize FitInBox(uint32_t width, uint32_t height, uint32_t boxWidth, uint32_t boxHeight) {
  if (width == boxWidth && height == boxHeight) return {width, height};
  double scale = 1.0;
  if (width != 0 && height != 0) {
    scale = static_cast<double>(boxWidth) / static_cast<double>(width);
    const double byHeight = static_cast<double>(boxHeight) / static_cast<double>(height);
    if (scale > byHeight) scale = byHeight;
  }
  auto side = [scale](uint32_t n) {
    // Rounds to the nearest pixel but never to 0, so a very thin picture keeps a side of 1.
    return static_cast<uint32_t>(std::max(std::floor(scale * static_cast<double>(n) + 0.5), 1.0));
  };
  return {side(width), side(height)};
}

std::vector<std::string> PictureArgs(const PictureRun& run) {
  std::vector<std::string> args;
  if (run.threads > 0) args.insert(args.end(), {"-limit", "thread", std::to_string(run.threads)});
  if (run.preview) {
    for (const auto& limit : kPreviewLimits) args.insert(args.end(), {"-limit", limit[0], limit[1]});
  }
  // With ">" the converter only shrinks, so a small preview keeps its size.
  std::string resize = Size(run.boxWidth, run.boxHeight) + (run.preview ? ">" : "");
  const uint32_t orientation = run.head.heif ? 0 : run.orientation;
  // The stored picture is turned before it is fitted into the box.
  const bool turns = SwapsSides(orientation);
  const uint32_t w = turns ? run.head.height : run.head.width;
  const uint32_t h = turns ? run.head.width : run.head.height;
  const bool fits = w <= run.boxWidth && h <= run.boxHeight;
  if (run.head.SizedJpeg() && run.boxWidth > 0 && run.boxHeight > 0 && !(run.preview && fits)) {
    const PixelSize thumb = FitInBox(w, h, run.boxWidth, run.boxHeight);
    // The thumbnail's size as the decoder sees the picture, before it turns.
    const uint64_t hintW = 2ull * (turns ? thumb.height : thumb.width);
    const uint64_t hintH = 2ull * (turns ? thumb.width : thumb.height);
    // A smaller picture gains nothing, and the decoder would enlarge it.
    if (run.head.width >= hintW && run.head.height >= hintH) {
      args.insert(args.end(), {"-define", "jpeg:size=" + std::to_string(hintW) + "x" + std::to_string(hintH)});
      // "!" forces the exact size, since the reduced decode may have slightly rounded proportions
      // and a second fit could differ by a pixel.
      resize = Size(thumb.width, thumb.height) + "!";
    }
  }
  // The limits and the JPEG hint must stand before the input to affect its reading; the turn and
  // the resize follow because they act on the loaded picture.
  args.push_back(run.input);
  const std::vector<std::string> upright = UprightArgs(orientation);
  args.insert(args.end(), upright.begin(), upright.end());
  if (run.preview) {
    // JPEG has no transparency, so clear areas are first laid on white.
    args.insert(args.end(), {"-background", "white", "-alpha", "remove", "-resize", resize, "+profile", "*",
                             "-quality", std::to_string(kPreviewQuality), run.output});
    return args;
  }
  args.insert(args.end(), {"-resize", resize, "+profile", "*", "-define",
                           "png:compression-level=" + std::to_string(kPngCompressionLevel), run.output});
  return args;
}

// Same result as FitInBox: a 1920x1080 frame in 512x384 gives 512x288.
std::vector<std::string> VideoFrameArgs(const std::string& input, uint32_t boxWidth, uint32_t boxHeight,
                                        const std::string& output) {
  // The converter's rule on the frame's size (iw x ih); commas in the
  // expressions are escaped from the filter graph's parser.
  const std::string scale = "min(" + std::to_string(boxWidth) + "/iw\\," + std::to_string(boxHeight) + "/ih)";
  const std::string filter = "scale=w='max(floor(" + scale + "*iw+0.5)\\,1)':h='max(floor(" + scale +
                             "*ih+0.5)\\,1)':flags=lanczos+accurate_rnd+full_chroma_int";
  return {"-y", "-ss", "00:00:1", "-i", input, "-frames", "1", "-vf", filter, "-compression_level",
          std::to_string(kPngCompressionLevel), "-pred", "mixed", "-f", "image2", output};
}

std::vector<std::string> FullFrameArgs(const std::string& input, const std::string& output) {
  return {"-y", "-ss", "00:00:1", "-i", input, "-frames", "1", "-f", "image2", output};
}

bool FrameIsThumbnail(const std::string& destination) {
  const size_t slash = destination.rfind('/');
  const size_t dot = destination.rfind('.');
  // A dot before the last slash belongs to a folder name, so "/a.png/b" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = destination.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == "png";
}

}  // namespace localfile
