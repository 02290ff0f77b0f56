// The argument lists of the thumbnail tools: the image converter's for one
// picture and the video tool's for one frame. Pure functions of what the
// thumbnail maker knows (no file is touched), so the lists are tested as
// tables; how the input is named to a tool is the caller's (the input
// argument arrives as the tool is to read it).
//
// The picture keeps the converter's "-resize WxH" rule: the picture's
// proportions, fitted into the box. For a JPEG whose stored size is known
// and at least twice the thumbnail's, the converter is asked to shrink it
// while decoding ("-define jpeg:size=" twice the thumbnail's size, before
// the input): the decoder then scales by a whole eighth and rounds, so the
// thumbnail's size, computed here from the stored size by the same rule, is
// given exactly ("!"). With several tools at once each converter run is kept
// to `threads` threads ("-limit thread"); 0 leaves the converter its own
// choice (every core). The PNG is written at kPngCompressionLevel.
//
// The video frame is scaled into the box by the video tool itself, with the
// converter's rule written as the scale filter's size expressions, and
// written as a PNG with adaptive filtering at the same level, so that it is
// the thumbnail as the converter would have made it from the full frame.
//
// A preview run (PictureRun::preview) writes a JPEG for a viewer: the box
// only ever shrinks the picture ("WxH>", a smaller one keeps its size), any
// transparency is laid on white, and the converter is held to the resource
// limits below whatever its policy file allows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "localfile/picturehead.h"

namespace localfile {

// zlib level of every PNG the tools write: the fastest whose files are at
// most 10% larger than at the converter's default (see bench/README.md).
inline constexpr int kPngCompressionLevel = 4;

// JPEG quality of a preview.
inline constexpr int kPreviewQuality = 88;
// The converter's resource limits in a preview run, as "-limit" pairs: the
// pixel cache in memory and mapped, and on disk. A picture larger than these
// fails instead of holding more.
inline constexpr const char* kPreviewLimits[][2] = {{"memory", "256MiB"}, {"map", "512MiB"}, {"disk", "1GiB"}};

struct PixelSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PixelSize& o) const { return width == o.width && height == o.height; }
};

// The converter's "-resize WxH" rule: `width` x `height` scaled by the
// smaller of box/width and box/height, each side rounded to the nearest
// pixel and at least 1; unchanged when it already is the box.
PixelSize FitInBox(uint32_t width, uint32_t height, uint32_t boxWidth, uint32_t boxHeight);

// The converter's operators that turn a picture stored with the EXIF
// orientation `orientation` upright, each as "-auto-orient" turns a JPEG:
// 2 -flop, 3 -rotate 180, 4 -flip, 5 -transpose, 6 -rotate 90,
// 7 -transverse, 8 -rotate -90; none for 1 and any other value.
std::vector<std::string> UprightArgs(uint32_t orientation);

// True when turning upright swaps the stored picture's sides (5 to 8).
bool SwapsSides(uint32_t orientation);

struct PictureRun {
  std::string input;         // the picture, as the converter is to read it
  std::string output;        // where it writes; the extension names the format
  uint32_t orientation = 0;  // EXIF orientation the picture is turned upright by
  uint32_t boxWidth = 0;
  uint32_t boxHeight = 0;
  PictureHead head;             // from the picture's content
  int threads = 0;              // 0: the converter's own choice
  bool preview = false;         // a JPEG preview: shrink only, on white, limited
};

// The converter's arguments for one picture. A HEIF-family picture takes
// no turn from its EXIF orientation: the converter shows it by its own
// rotation box already, so it would be turned twice.
std::vector<std::string> PictureArgs(const PictureRun& run);

// The video tool's arguments: one frame at one second into `input`, scaled
// into the box, written to `output` as an image.
std::vector<std::string> VideoFrameArgs(const std::string& input, uint32_t boxWidth, uint32_t boxHeight,
                                        const std::string& output);

// The video tool's arguments for one frame at one second at its own size,
// for a destination whose frame the converter then reduces.
std::vector<std::string> FullFrameArgs(const std::string& input, const std::string& output);

// True when the frame the video tool writes to `destination` is the finished
// thumbnail (a PNG, as the converter would write it), so that no converter
// run follows it.
bool FrameIsThumbnail(const std::string& destination);

}  // namespace localfile
