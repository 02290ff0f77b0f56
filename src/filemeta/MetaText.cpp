/*
 * Formats numbers and raw bytes from a file's metadata as short texts for people. The
 * fraction-based texts share one check for unusable values and one rounding helper, and the two
 * place texts start from the same millionths of a degree but differ in precision: two decimals to
 * read, six in the map link. No state is kept between calls.
 */
#include "filemeta/MetaText.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "platform/base/Utf8.h"

namespace filemeta {

namespace {

// `v` with one decimal, without a trailing ".0".
std::string OneDecimal(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  std::string s = buf;
  // 8.0 prints as "8.0" and becomes "8", while 2.8 stays "2.8".
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

bool Usable(int64_t num, int64_t den) { return num > 0 && den > 0; }

// Millionths of a degree as degrees with six decimals, signed.
std::string Degrees6(int32_t micro) {
  // Widened before the sign is dropped, since the lowest int32_t has no positive counterpart in 32
  // bits. The sign is printed apart from the digits so that -500000 gives "-0.500000"; the whole
  // part alone would be 0 and lose it.
  const int64_t m = micro;
  const uint64_t a = static_cast<uint64_t>(m < 0 ? -m : m);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%06" PRIu64, m < 0 ? "-" : "", a / 1000000, a % 1000000);
  return buf;
}

// Millionths of a degree as unsigned degrees rounded to two decimals, and
// the hemisphere's letter.
std::string Hemisphere(int32_t micro, char positive, char negative) {
  const int64_t m = micro;
  // Half a hundredth is added before the split, so rounding carries into the whole degrees:
  // 10999999 becomes 1100 hundredths, shown as 11.00.
  const uint64_t hundredths = (static_cast<uint64_t>(m < 0 ? -m : m) + 5000) / 10000;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%" PRIu64 ".%02" PRIu64 "\u00B0 %c", hundredths / 100, hundredths % 100,
                m < 0 ? negative : positive);
  return buf;
}

}  // namespace

std::string ShownText(std::string_view bytes) {
  std::string valid;
  platform::AppendValidUtf8(&valid, bytes);
  if (valid.size() <= kMaxShownBytes) return valid;
  // The text is longer than the limit, so valid[cut] exists. Bytes of the form 10xxxxxx continue a
  // character: with a three-byte character starting at 255, the cut moves from 256 back to 255 and
  // the whole character goes.
  size_t cut = kMaxShownBytes;
  while (cut > 0 && (static_cast<unsigned char>(valid[cut]) & 0xC0) == 0x80) --cut;
  valid.resize(cut);
  return valid;
}

std::string ExposureText(int64_t num, int64_t den) {
  if (!Usable(num, den)) return "";
  const double seconds = static_cast<double>(num) / static_cast<double>(den);
  if (seconds >= 1) return OneDecimal(seconds) + " s";
  // Below a second cameras name a fraction 1/N; a time that is no such
  // fraction (3/10) is shown as a decimal while it is a sizeable part of a
  // second.
  const double n = static_cast<double>(den) / static_cast<double>(num);
  const double whole = std::round(n);
  // A fraction within 2 percent of 1/N is shown as 1/N: 33/100 gives n = 3.03 and "1/3 s". For
  // 3/10, n is 3.33, too far from 3, so it falls through to "0.3 s". Under a quarter second the
  // nearest 1/N is used regardless: 3/20 gives "1/7 s".
  if (std::fabs(n - whole) <= 0.02 * n || seconds < 0.25) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "1/%.0f s", whole);
    return buf;
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2g s", seconds);
  return buf;
}

std::string ApertureText(int64_t num, int64_t den) {
  if (!Usable(num, den)) return "";
  return "f/" + OneDecimal(static_cast<double>(num) / static_cast<double>(den));
}

std::string FocalText(int64_t num, int64_t den) {
  if (!Usable(num, den)) return "";
  return OneDecimal(static_cast<double>(num) / static_cast<double>(den)) + " mm";
}

std::string OrientationText(uint32_t code) {
  // In codes 5 and 7 the mirroring comes before the turn; read in the other order, the two would
  // change places. Code 0 counts as not recorded, whereas a code above 8 is shown with its number.
  switch (code) {
    case 0:
      return "";
    case 1:
      return "normal";
    case 2:
      return "mirrored left to right";
    case 3:
      return "rotated 180\u00B0";
    case 4:
      return "mirrored top to bottom";
    case 5:
      return "mirrored left to right, rotated 90\u00B0 anticlockwise";
    case 6:
      return "rotated 90\u00B0 clockwise";
    case 7:
      return "mirrored left to right, rotated 90\u00B0 clockwise";
    case 8:
      return "rotated 90\u00B0 anticlockwise";
    default:
      return "unknown (" + std::to_string(code) + ")";
  }
}

std::string PixelSizeText(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return "";
  return std::to_string(width) + " \u00D7 " + std::to_string(height);
}

std::string PlaceText(int32_t latMicro, int32_t lonMicro) {
  return Hemisphere(latMicro, 'N', 'S') + ", " + Hemisphere(lonMicro, 'E', 'W');
}

std::string PlaceLink(int32_t latMicro, int32_t lonMicro) {
  // The same coordinates serve twice in the link, for the marker and for the centre of the map.
  const std::string lat = Degrees6(latMicro), lon = Degrees6(lonMicro);
  return "https://www.openstreetmap.org/?mlat=" + lat + "&mlon=" + lon + "#map=15/" + lat + "/" + lon;
}

std::string LengthText(int64_t ms) {
  if (ms < 0) return "";
  if (ms < 60000) {
    char buf[32];
    // Adding 50 rounds to the nearest tenth: 12345 becomes 12395, which gives 12 and 3, "12.3 s".
    std::snprintf(buf, sizeof buf, "%" PRId64 ".%" PRId64 " s", (ms + 50) / 1000, ((ms + 50) / 100) % 10);
    return buf;
  }
  // From a minute on, the part of a second is dropped: 125900 ms is 125 s, shown as "2:05".
  const int64_t s = ms / 1000;
  char buf[48];
  if (s < 3600) {
    std::snprintf(buf, sizeof buf, "%" PRId64 ":%02" PRId64, s / 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%" PRId64 ":%02" PRId64 ":%02" PRId64, s / 3600, (s / 60) % 60, s % 60);
  }
  return buf;
}

}  // namespace filemeta
