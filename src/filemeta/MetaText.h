// The words in which the viewer and vlctl show what the camera recorded:
// exposure time, aperture, focal length, orientation, pixel size, place,
// length. Pure functions of the values as the file holds them, so each rule
// is tested as a table; an empty text means "not recorded" (a zero
// denominator, a zero or unknown value). Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace filemeta {

// The longest text shown for a value taken from a file, in bytes.
inline constexpr size_t kMaxShownBytes = 256;

// `bytes` as a text to show: valid UTF-8 (each ill-formed part one U+FFFD),
// cut at a character's start to at most kMaxShownBytes. Control characters
// stay: each client shows them escaped.
std::string ShownText(std::string_view bytes);

// "1/250 s", "1/3 s", "0.3 s", "2 s", "1.5 s".
std::string ExposureText(int64_t num, int64_t den);
// "f/2.8", "f/8", "f/11".
std::string ApertureText(int64_t num, int64_t den);
// "35 mm", "4.3 mm".
std::string FocalText(int64_t num, int64_t den);
// The EXIF orientation code in words: "normal", "rotated 90° clockwise", ...
std::string OrientationText(uint32_t code);
// "6000 × 4000".
std::string PixelSizeText(uint32_t width, uint32_t height);
// "43.77° N, 11.25° E" from millionths of a degree.
std::string PlaceText(int32_t latMicro, int32_t lonMicro);
// The place on openstreetmap.org, with a marker.
std::string PlaceLink(int32_t latMicro, int32_t lonMicro);
// "12.3 s" under a minute, else "2:05" or "1:02:05".
std::string LengthText(int64_t ms);

}  // namespace filemeta
