// libexiv.so over libexiv2: the current image and the reads of its metadata.
#include "exiv.h"

#include <exiv2/exiv2.hpp>
#include <libheif/heif.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dl/Utf16Name.h"

namespace {

// One image's metadata as read: its EXIF, XMP and IPTC, its pixel size,
// and the library's image (none when only libheif could read the file).
struct Opened {
  std::unique_ptr<Exiv2::Image> image;
  Exiv2::ExifData exif;
  Exiv2::XmpData xmp;
  Exiv2::IptcData iptc;
  uint32_t width = 0, height = 0;
};

std::mutex g_mu;                  // guards g_image
std::unique_ptr<Opened> g_image;  // the current image, or none
std::once_flag g_setup;

void SetUp() {
  std::call_once(g_setup, [] {
    // libexiv2 writes warnings to the error output by default.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
    // HEIF, AVIF and CR3 are read as the ISO media files they are, not by
    // the QuickTime reader (which finds no EXIF in them and no size).
    Exiv2::enableBMFF(true);
    (void)heif_init(nullptr);
  });
}

size_t Length16(const uint16_t* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

const Exiv2::Exifdatum* FindExif(const Exiv2::ExifData& data, const char* key) {
  auto it = data.findKey(Exiv2::ExifKey(key));
  if (it == data.end()) return nullptr;
  return &*it;
}

// One coordinate (degrees, minutes, seconds as rationals) in millionths of a
// degree, truncated toward zero; false when malformed or above `max_degrees`.
bool CoordinateMicro(const Exiv2::Value& v, uint64_t max_degrees, uint64_t* micro) {
  long parts = v.count();
  if (parts < 1 || parts > 3) return false;
  if (v.typeId() != Exiv2::unsignedRational && v.typeId() != Exiv2::signedRational) return false;
  uint64_t num[3] = {0, 0, 0}, den[3] = {1, 1, 1};
  for (long i = 0; i < parts; ++i) {
    int64_t n, d;
    if (v.typeId() == Exiv2::unsignedRational) {
      auto& r = static_cast<const Exiv2::URationalValue&>(v).value_[i];
      n = r.first, d = r.second;
    } else {
      auto& r = static_cast<const Exiv2::RationalValue&>(v).value_[i];
      n = r.first, d = r.second;
    }
    if (n < 0 || d <= 0) return false;
    num[i] = static_cast<uint64_t>(n);
    den[i] = static_cast<uint64_t>(d);
  }
  // degrees = n0/d0 + n1/(60 d1) + n2/(3600 d2), kept as one exact fraction.
  using u128 = unsigned __int128;
  u128 D = u128(den[0]) * den[1] * den[2] * 3600;
  u128 N = u128(num[0]) * den[1] * den[2] * 3600 + u128(num[1]) * den[0] * den[2] * 60 +
           u128(num[2]) * den[0] * den[1];
  u128 whole = N / D, rest = N % D;
  if (whole > max_degrees) return false;
  u128 m = whole * 1000000 + rest * 1000000 / D;
  if (m > u128(max_degrees) * 1000000) return false;
  *micro = static_cast<uint64_t>(m);
  return true;
}

// The first character of a reference tag ("N", "S", "E", "W"), or 0.
char RefOf(const Exiv2::ExifData& data, const char* key) {
  const Exiv2::Exifdatum* d = FindExif(data, key);
  if (d == nullptr) return 0;
  std::string s = d->toString();
  return s.empty() ? 0 : static_cast<char>(s[0] & ~0x20);
}

bool SignedCoordinate(const Exiv2::ExifData& data, const char* key, const char* ref_key,
                      char negative_ref, uint64_t max_degrees, int32_t* out) {
  const Exiv2::Exifdatum* d = FindExif(data, key);
  uint64_t micro = 0;
  if (d == nullptr || !CoordinateMicro(d->value(), max_degrees, &micro)) return false;
  int64_t v = static_cast<int64_t>(micro);
  if (RefOf(data, ref_key) == negative_ref) v = -v;
  *out = static_cast<int32_t>(v);
  return true;
}

uint32_t OrientationOf(const Exiv2::ExifData& data) {
  const Exiv2::Exifdatum* d = FindExif(data, "Exif.Image.Orientation");
  if (d == nullptr || d->count() < 1) return 0;
  long v = d->toLong(0);
  return v < 0 ? 0 : static_cast<uint32_t>(v);
}

// Reads on their own (exifdata_read_camera) are serialised among themselves,
// apart from the current image's lock, so the import's reads never wait for
// them.
std::mutex g_read_mu;

// The first value of the tag `tag` in group "Photo", else in group "Image"
// (TIFF-based raw files keep some in the first directory), or none.
const Exiv2::Exifdatum* FindTag(const Exiv2::ExifData& data, uint16_t tag) {
  for (const char* group : {"Photo", "Image"}) {
    auto it = data.findKey(Exiv2::ExifKey(tag, group));
    if (it != data.end() && it->count() >= 1) return &*it;
  }
  return nullptr;
}

// The first value of `d` as a rational: a rational as stored, an integer as
// itself over 1. False for a negative value or any other type.
bool FirstRational(const Exiv2::Exifdatum* d, int64_t* num, int64_t* den) {
  if (d == nullptr || d->count() < 1) return false;
  const Exiv2::Value& v = d->value();
  switch (v.typeId()) {
    case Exiv2::unsignedRational: {
      auto& r = static_cast<const Exiv2::URationalValue&>(v).value_[0];
      *num = r.first, *den = r.second;
      return true;
    }
    case Exiv2::signedRational: {
      auto& r = static_cast<const Exiv2::RationalValue&>(v).value_[0];
      if (r.first < 0 || r.second < 0) return false;
      *num = r.first, *den = r.second;
      return true;
    }
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedShort:
    case Exiv2::signedLong: {
      const long n = v.toLong(0);
      if (n < 0) return false;
      *num = n, *den = 1;
      return true;
    }
    default:
      return false;
  }
}

// A positive whole number of `d`'s first value (an integer type), or 0.
uint32_t FirstWhole(const Exiv2::Exifdatum* d) {
  if (d == nullptr || d->count() < 1) return 0;
  switch (d->value().typeId()) {
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedShort:
    case Exiv2::signedLong: {
      const long n = d->value().toLong(0);
      return n > 0 && n <= 0xFFFFFFFFL ? static_cast<uint32_t>(n) : 0;
    }
    default:
      return 0;
  }
}

// Copies `text` without its surrounding blanks and zero bytes into `out`,
// cut to fit and zero-terminated; false when nothing is left.
bool CopyText(std::string text, char (&out)[EXIV_TEXT_BYTES]) {
  size_t b = 0;
  while (b < text.size() && (text[b] == ' ' || text[b] == '\0')) ++b;
  size_t e = text.size();
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\0')) --e;
  if (e == b) return false;
  size_t n = e - b;
  if (n > EXIV_TEXT_BYTES - 1) {
    n = EXIV_TEXT_BYTES - 1;
    // Not inside a UTF-8 sequence: back off over continuation bytes.
    size_t k = n;
    while (k > n - 3 && (static_cast<unsigned char>(text[b + k]) & 0xC0) == 0x80) --k;
    if ((static_cast<unsigned char>(text[b + k]) & 0xC0) != 0x80) n = k;
  }
  std::memcpy(out, text.data() + b, n);
  out[n] = '\0';
  return true;
}

// The text of an ASCII tag, up to its first zero byte.
bool AsciiText(const Exiv2::Exifdatum* d, char (&out)[EXIV_TEXT_BYTES]) {
  if (d == nullptr || d->typeId() != Exiv2::asciiString) return false;
  return CopyText(d->toString(), out);
}

// The lens: the standard tag, else a maker note's lens as the library names
// it (a number in parentheses is a lens it does not know).
bool LensText(const Exiv2::ExifData& data, char (&out)[EXIV_TEXT_BYTES]) {
  if (AsciiText(FindTag(data, 0xa434), out)) return true;
  auto it = Exiv2::lensName(data);
  if (it == data.end()) return false;
  std::string shown = it->print(&data);
  if (shown.empty() || shown[0] == '(' || shown == "Unknown" || shown == "n/a") return false;
  return CopyText(shown, out);
}

// The ISO speed: the ratings tag, or (when it holds 0 or 65535, "higher than
// it can say") the sensitivity tags of EXIF 2.3.
uint32_t IsoOf(const Exiv2::ExifData& data) {
  uint32_t iso = FirstWhole(FindTag(data, 0x8827));
  if (iso != 0 && iso != 65535) return iso;
  for (uint16_t tag : {uint16_t{0x8832}, uint16_t{0x8831}, uint16_t{0x8833}}) {
    uint32_t v = FirstWhole(FindTag(data, tag));
    if (v != 0) return v;
  }
  return iso == 65535 ? iso : 0;
}

// ---- Opening a file ----

// The image types of the library's video readers (RIFF, Matroska,
// QuickTime, ASF), as libexiv2 0.27 numbers them in headers that do not
// build on their own. No photo is read by them: they find no photo
// metadata, and a damaged file can keep them busy for minutes.
bool IsVideoReader(int type) { return type == 20 || type == 21 || type == 22 || type == 24; }

uint32_t Be32(const unsigned char* b) {
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

// True when the file starts with an ISO media "ftyp" box that names a brand
// of the HEIF family (HEIC, HEIF, AVIF) as its major or a compatible brand.
bool IsHeifFamily(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  unsigned char b[128];
  in.read(reinterpret_cast<char*>(b), sizeof b);
  const size_t got = static_cast<size_t>(in.gcount());
  if (got < 16 || std::memcmp(b + 4, "ftyp", 4) != 0) return false;
  const uint32_t size = Be32(b);
  if (size < 16) return false;
  static const char* const kBrands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm",
                                        "hevs", "mif1", "msf1", "mif2", "avif", "avis"};
  auto named = [&](size_t at) {
    for (const char* brand : kBrands) {
      if (std::memcmp(b + at, brand, 4) == 0) return true;
    }
    return false;
  };
  if (named(8)) return true;
  const size_t end = std::min<size_t>(got, size);
  for (size_t at = 16; at + 4 <= end; at += 4) {
    if (named(at)) return true;
  }
  return false;
}

// The largest EXIF block of a HEIF file that is decoded.
constexpr size_t kMaxHeifExifBytes = 4u << 20;
constexpr int kMaxHeifExifBlocks = 8;

// Decodes a HEIF item's EXIF block: a 4-byte big-endian offset to the TIFF
// header, then the data (some writers put "Exif\0\0" first, some count it).
bool DecodeHeifExif(const std::vector<unsigned char>& block, Exiv2::ExifData* exif) {
  if (block.size() < 4) return false;
  const uint64_t skip = Be32(block.data());
  if (skip > block.size() - 4) return false;
  size_t at = 4 + static_cast<size_t>(skip);
  if (block.size() - at >= 6 && std::memcmp(block.data() + at, "Exif\0\0", 6) == 0) at += 6;
  if (block.size() - at < 8) return false;
  Exiv2::ExifData data;
  Exiv2::ExifParser::decode(data, block.data() + at, static_cast<uint32_t>(block.size() - at));
  if (data.empty()) return false;
  *exif = std::move(data);
  return true;
}

// What libheif reads of a HEIF-family file: the primary image's size (as it
// is shown, its rotation applied) and, when `want_exif`, the first of its
// EXIF blocks that decodes. False when libheif cannot read the file.
bool ReadHeif(const std::string& name, bool want_exif, Opened* out) {
  struct Held {
    heif_context* ctx = heif_context_alloc();
    heif_image_handle* handle = nullptr;
    ~Held() {
      if (handle != nullptr) heif_image_handle_release(handle);
      if (ctx != nullptr) heif_context_free(ctx);
    }
  } held;
  if (held.ctx == nullptr) return false;
  if (heif_context_read_from_file(held.ctx, name.c_str(), nullptr).code != heif_error_Ok) return false;
  if (heif_context_get_primary_image_handle(held.ctx, &held.handle).code != heif_error_Ok) return false;
  const int width = heif_image_handle_get_width(held.handle);
  const int height = heif_image_handle_get_height(held.handle);
  if (width > 0 && height > 0) {
    out->width = static_cast<uint32_t>(width);
    out->height = static_cast<uint32_t>(height);
  }
  if (!want_exif) return true;
  heif_item_id ids[kMaxHeifExifBlocks];
  const int n = heif_image_handle_get_list_of_metadata_block_IDs(held.handle, "Exif", ids, kMaxHeifExifBlocks);
  for (int i = 0; i < n; ++i) {
    const size_t size = heif_image_handle_get_metadata_size(held.handle, ids[i]);
    if (size == 0 || size > kMaxHeifExifBytes) continue;
    std::vector<unsigned char> block(size);
    if (heif_image_handle_get_metadata(held.handle, ids[i], block.data()).code != heif_error_Ok) continue;
    try {
      if (DecodeHeifExif(block, &out->exif)) break;
    } catch (const Exiv2::AnyError&) {
      // a damaged block: try the next
    }
  }
  return true;
}

// Reads the metadata of the file `name` (always a plain file: a name is
// never taken as a URL or a protocol). A HEIF-family file also goes through
// libheif, for its size and for an EXIF block that the library's reader
// did not find; it counts as read when either could read it.
intptr_t OpenFile(const std::string& name, Opened* out) {
  const bool heif = IsHeifFamily(name);
  bool read = false;
  try {
    Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(name));
    const int type = Exiv2::ImageFactory::getType(*io);
    if (type != Exiv2::ImageType::none && !IsVideoReader(type)) {
      Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
      if (image.get() != nullptr) {
        image->readMetadata();
        out->exif = image->exifData();
        out->xmp = image->xmpData();
        out->iptc = image->iptcData();
        out->width = static_cast<uint32_t>(image->pixelWidth());
        out->height = static_cast<uint32_t>(image->pixelHeight());
        out->image.reset(image.release());
        read = true;
      }
    }
  } catch (const Exiv2::AnyError&) {
    if (!heif) return EXIV_STATUS_CANNOT_READ;
    *out = Opened();  // nothing half-read: libheif's reading is all there is
  }
  if (heif && ReadHeif(name, out->exif.empty(), out)) read = true;
  return read ? EXIV_STATUS_OK : EXIV_STATUS_CANNOT_READ;
}

// ---- The capture date-time ----

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool RealDateTime(int year, int month, int day, int hour, int minute, int second) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  if (day > (month == 2 && IsLeap(year) ? 29 : kDays[month - 1])) return false;
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// The `n` digits of `s` at `at` as a number; false when they are not all digits.
bool Digits(const std::string& s, size_t at, size_t n, int* v) {
  if (at + n > s.size()) return false;
  int x = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    x = x * 10 + (s[i] - '0');
  }
  *v = x;
  return true;
}

// The EXIF form "YYYY:MM:DD HH:MM:SS" of a real moment.
bool ExifForm(int year, int month, int day, int hour, int minute, int second, std::string* out) {
  if (!RealDateTime(year, month, day, hour, minute, second)) return false;
  char text[64];
  std::snprintf(text, sizeof text, "%04d:%02d:%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  *out = text;
  return true;
}

std::string Trimmed(std::string text) {
  auto blank = [](char c) { return c == ' ' || c == '\0'; };
  while (!text.empty() && blank(text.back())) text.pop_back();
  size_t b = 0;
  while (b < text.size() && blank(text[b])) ++b;
  return text.substr(b);
}

// An EXIF date-time as EXIF writes it, "YYYY:MM:DD HH:MM:SS"; some writers
// put hyphens between the date's parts ("YYYY-MM-DD HH:MM:SS"), which reads
// the same.
bool ExifDateTime(const std::string& raw, std::string* out) {
  const std::string s = Trimmed(raw);
  int y, mo, d, h, mi, sec;
  if (s.size() != 19 || (s[4] != ':' && s[4] != '-') || s[7] != s[4] || s[10] != ' ' || s[13] != ':' ||
      s[16] != ':')
    return false;
  if (!Digits(s, 0, 4, &y) || !Digits(s, 5, 2, &mo) || !Digits(s, 8, 2, &d) || !Digits(s, 11, 2, &h) ||
      !Digits(s, 14, 2, &mi) || !Digits(s, 17, 2, &sec))
    return false;
  return ExifForm(y, mo, d, h, mi, sec, out);
}

// An XMP date (ISO 8601 as XMP allows it): "YYYY-MM-DD", optionally
// followed by "Thh:mm", ":ss", a fraction of a second, and a zone ("Z" or
// "+hh:mm" / "-hh:mm"). The time is kept as written, wall-clock: the zone
// and the fraction are dropped. A date without a time is that day at
// 00:00:00; a year or a month alone is no day.
bool XmpDateTime(const std::string& raw, std::string* out) {
  const std::string s = Trimmed(raw);
  int y, mo, d, h = 0, mi = 0, sec = 0;
  if (s.size() < 10 || s[4] != '-' || s[7] != '-') return false;
  if (!Digits(s, 0, 4, &y) || !Digits(s, 5, 2, &mo) || !Digits(s, 8, 2, &d)) return false;
  size_t at = 10;
  if (at < s.size()) {
    if (s[at] != 'T' || !Digits(s, at + 1, 2, &h) || at + 3 >= s.size() || s[at + 3] != ':' ||
        !Digits(s, at + 4, 2, &mi))
      return false;
    at += 6;
    if (at < s.size() && s[at] == ':') {
      if (!Digits(s, at + 1, 2, &sec)) return false;
      at += 3;
      if (at < s.size() && s[at] == '.') {
        const size_t first = ++at;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
        if (at == first) return false;
      }
    }
    if (at < s.size()) {
      int zh, zm;
      if (s[at] == 'Z') {
        at += 1;
      } else if ((s[at] == '+' || s[at] == '-') && Digits(s, at + 1, 2, &zh) && at + 3 < s.size() &&
                 s[at + 3] == ':' && Digits(s, at + 4, 2, &zm) && zh <= 23 && zm <= 59) {
        at += 6;
      } else {
        return false;
      }
    }
    if (at != s.size()) return false;
  }
  return ExifForm(y, mo, d, h, mi, sec, out);
}

// IPTC's DateCreated with its TimeCreated (the zone dropped); without a
// TimeCreated, that day at 00:00:00.
bool IptcDateTime(const Exiv2::IptcData& iptc, std::string* out) {
  auto date = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.DateCreated"));
  if (date == iptc.end()) return false;
  const auto* dv = dynamic_cast<const Exiv2::DateValue*>(&date->value());
  if (dv == nullptr) return false;
  const Exiv2::DateValue::Date& day = dv->getDate();
  int h = 0, mi = 0, sec = 0;
  auto time = iptc.findKey(Exiv2::IptcKey("Iptc.Application2.TimeCreated"));
  if (time != iptc.end()) {
    const auto* tv = dynamic_cast<const Exiv2::TimeValue*>(&time->value());
    if (tv == nullptr) return false;
    const Exiv2::TimeValue::Time& t = tv->getTime();
    h = t.hour, mi = t.minute, sec = t.second;
  }
  return ExifForm(day.year, day.month, day.day, h, mi, sec, out);
}

std::string XmpText(const Exiv2::XmpData& xmp, const char* key) {
  auto it = xmp.findKey(Exiv2::XmpKey(key));
  if (it == xmp.end() || it->typeId() != Exiv2::xmpText) return std::string();
  return it->toString();
}

// The capture time in EXIF's form: the first valid one of EXIF's
// DateTimeOriginal and DateTimeDigitized; XMP's exif:DateTimeOriginal,
// photoshop:DateCreated and xmp:CreateDate; IPTC's DateCreated with
// TimeCreated; and only then the image's DateTime, which records the last
// change. Empty when none is valid.
std::string CaptureTime(const Opened& o) {
  std::string when;
  for (const char* key : {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized"}) {
    const Exiv2::Exifdatum* d = FindExif(o.exif, key);
    if (d != nullptr && ExifDateTime(d->toString(), &when)) return when;
  }
  for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated", "Xmp.xmp.CreateDate"}) {
    if (XmpDateTime(XmpText(o.xmp, key), &when)) return when;
  }
  if (IptcDateTime(o.iptc, &when)) return when;
  const Exiv2::Exifdatum* d = FindExif(o.exif, "Exif.Image.DateTime");
  if (d != nullptr && ExifDateTime(d->toString(), &when)) return when;
  return std::string();
}

// ---- The position ----

// A number of digits with an optional fraction ("12" or "12.345") at `at`,
// as the fraction num / 10^scale (at most 9 fraction digits).
bool Decimal(const std::string& s, size_t* at, uint64_t* num, int* scale) {
  uint64_t n = 0;
  size_t i = *at, whole = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && whole < 3) n = n * 10 + (s[i++] - '0'), ++whole;
  if (whole == 0 || (i < s.size() && s[i] >= '0' && s[i] <= '9')) return false;
  int k = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && k < 9) n = n * 10 + (s[i++] - '0'), ++k;
    if (k == 0 || (i < s.size() && s[i] >= '0' && s[i] <= '9')) return false;
  }
  *at = i, *num = n, *scale = k;
  return true;
}

// An XMP GPS coordinate, "DDD,MM,SSk" or "DDD,MM.mmk" (k is `positive` or
// `negative`), in millionths of a degree, signed, truncated toward zero.
bool XmpCoordinate(const std::string& raw, char positive, char negative, uint64_t max_degrees, int32_t* out) {
  const std::string s = Trimmed(raw);
  using u128 = unsigned __int128;
  size_t at = 0;
  uint64_t deg = 0, min = 0, sec = 0;
  int dscale = 0, mscale = 0, sscale = 0;
  if (!Decimal(s, &at, &deg, &dscale) || dscale != 0 || at >= s.size() || s[at] != ',') return false;
  ++at;
  if (!Decimal(s, &at, &min, &mscale)) return false;
  bool has_seconds = false;
  if (at < s.size() && s[at] == ',') {
    if (mscale != 0) return false;
    ++at;
    if (!Decimal(s, &at, &sec, &sscale)) return false;
    has_seconds = true;
  }
  if (at + 1 != s.size()) return false;
  const char ref = static_cast<char>(s[at] & ~0x20);
  if (ref != positive && ref != negative) return false;
  u128 mden = 1, sden = 1;
  for (int i = 0; i < mscale; ++i) mden *= 10;
  for (int i = 0; i < sscale; ++i) sden *= 10;
  if (min >= 60 * mden || (has_seconds && sec >= 60 * sden)) return false;
  // degrees + min / (60 mden) + sec / (3600 sden), as one exact fraction.
  const u128 D = mden * sden * 3600;
  const u128 N = u128(deg) * D + u128(min) * sden * 60 + u128(sec) * mden;
  const u128 m = N * 1000000 / D;
  if (m > u128(max_degrees) * 1000000) return false;
  int64_t v = static_cast<int64_t>(m);
  *out = static_cast<int32_t>(ref == negative ? -v : v);
  return true;
}

// The position: EXIF's GPS tags, else XMP's exif:GPSLatitude and
// exif:GPSLongitude. False (both 0) when neither has both.
bool Position(const Opened& o, int32_t* lat, int32_t* lon) {
  if (SignedCoordinate(o.exif, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', 90, lat) &&
      SignedCoordinate(o.exif, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', 180, lon))
    return true;
  if (XmpCoordinate(XmpText(o.xmp, "Xmp.exif.GPSLatitude"), 'N', 'S', 90, lat) &&
      XmpCoordinate(XmpText(o.xmp, "Xmp.exif.GPSLongitude"), 'E', 'W', 180, lon))
    return true;
  *lat = 0, *lon = 0;
  return false;
}

void ReadCamera(const Opened& image, exiv_camera* out) {
  const Exiv2::ExifData& data = image.exif;
  if (AsciiText(FindExif(data, "Exif.Image.Make"), out->make)) out->present |= EXIV_HAS_MAKE;
  if (AsciiText(FindExif(data, "Exif.Image.Model"), out->model)) out->present |= EXIV_HAS_MODEL;
  if (LensText(data, out->lens)) out->present |= EXIV_HAS_LENS;
  if (FirstRational(FindTag(data, 0x829a), &out->exposure_num, &out->exposure_den)) {
    out->present |= EXIV_HAS_EXPOSURE;
  }
  if (FirstRational(FindTag(data, 0x829d), &out->fnumber_num, &out->fnumber_den)) {
    out->present |= EXIV_HAS_FNUMBER;
  }
  if (FirstRational(FindTag(data, 0x920a), &out->focal_num, &out->focal_den)) out->present |= EXIV_HAS_FOCAL;
  out->iso = IsoOf(data);
  if (out->iso != 0) out->present |= EXIV_HAS_ISO;
  out->width = image.width;
  out->height = image.height;
  if (out->width != 0 && out->height != 0) out->present |= EXIV_HAS_SIZE;
  out->orientation = OrientationOf(data);
  if (out->orientation != 0) out->present |= EXIV_HAS_ORIENTATION;
  if (Position(image, &out->latitude, &out->longitude)) out->present |= EXIV_HAS_POSITION;
  if (CopyText(CaptureTime(image), out->datetime)) out->present |= EXIV_HAS_DATETIME;
}

}  // namespace

extern "C" {

intptr_t exifdata_read_camera(const uint16_t* path, exiv_camera* out) {
  if (path == nullptr || out == nullptr || out->size < sizeof(exiv_camera)) return EXIV_STATUS_BAD_ARGUMENT;
  try {
    SetUp();
    const uint32_t size = out->size;
    std::memset(out, 0, sizeof(exiv_camera));
    out->size = size;
    std::u16string_view wide(reinterpret_cast<const char16_t*>(path), Length16(path));
    std::string name = platform::Utf16ToBytes(wide);
    std::lock_guard<std::mutex> lock(g_read_mu);
    Opened image;
    if (intptr_t status = OpenFile(name, &image)) return status;
    ReadCamera(image, out);
    return EXIV_STATUS_OK;
  } catch (const Exiv2::AnyError&) {
    return EXIV_STATUS_CANNOT_READ;
  } catch (...) {
    return EXIV_STATUS_INTERNAL;
  }
}

intptr_t open_image_exifdata(const uint16_t* path, intptr_t flags) {
  if (path == nullptr || flags != 0) return EXIV_STATUS_BAD_ARGUMENT;
  try {
    SetUp();
    std::u16string_view wide(reinterpret_cast<const char16_t*>(path), Length16(path));
    std::string name = platform::Utf16ToBytes(wide);
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_image.reset();
    }
    auto image = std::make_unique<Opened>();
    if (intptr_t status = OpenFile(name, image.get())) return status;
    std::lock_guard<std::mutex> lock(g_mu);
    g_image = std::move(image);
    return EXIV_STATUS_OK;
  } catch (const Exiv2::AnyError&) {
    return EXIV_STATUS_CANNOT_READ;
  } catch (...) {
    return EXIV_STATUS_INTERNAL;
  }
}

intptr_t close_image_exifdata(void) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_image.reset();
  return EXIV_STATUS_OK;
}

intptr_t exifdata_get_image_photodatetime(uint16_t* buffer, uint32_t* length) {
  if (buffer == nullptr || length == nullptr) return EXIV_STATUS_BAD_ARGUMENT;
  try {
    std::lock_guard<std::mutex> lock(g_mu);
    if (!g_image) return EXIV_STATUS_NO_IMAGE;
    // No capture time is a photo's normal state, not a failed read: the
    // answer is then empty.
    std::u16string wide = platform::BytesToUtf16(CaptureTime(*g_image));
    uint32_t n = wide.size() < *length ? static_cast<uint32_t>(wide.size()) : *length;
    for (uint32_t i = 0; i < n; ++i) buffer[i] = wide[i];
    *length = n;
    return EXIV_STATUS_OK;
  } catch (...) {
    return EXIV_STATUS_INTERNAL;
  }
}

intptr_t exifdata_get_image_imagesize(uint32_t* width, uint32_t* height, uint32_t* orientation) {
  if (width == nullptr || height == nullptr || orientation == nullptr) {
    return EXIV_STATUS_BAD_ARGUMENT;
  }
  try {
    std::lock_guard<std::mutex> lock(g_mu);
    if (!g_image) return EXIV_STATUS_NO_IMAGE;
    *width = g_image->width;
    *height = g_image->height;
    *orientation = OrientationOf(g_image->exif);
    return EXIV_STATUS_OK;
  } catch (...) {
    return EXIV_STATUS_INTERNAL;
  }
}

intptr_t exifdata_get_thumbnail_imagesize(uint32_t* width, uint32_t* height,
                                          uint32_t* orientation) {
  if (width == nullptr || height == nullptr || orientation == nullptr) {
    return EXIV_STATUS_BAD_ARGUMENT;
  }
  try {
    std::lock_guard<std::mutex> lock(g_mu);
    if (!g_image) return EXIV_STATUS_NO_IMAGE;
    *orientation = OrientationOf(g_image->exif);
    if (!g_image->image) return EXIV_STATUS_NO_VALUE;
    Exiv2::PreviewManager previews(*g_image->image);
    Exiv2::PreviewPropertiesList list = previews.getPreviewProperties();
    if (list.empty()) return EXIV_STATUS_NO_VALUE;
    // The list is sorted by size, smallest first.
    *width = list.back().width_;
    *height = list.back().height_;
    return EXIV_STATUS_OK;
  } catch (...) {
    return EXIV_STATUS_INTERNAL;
  }
}

intptr_t exifdata_get_image_location(int32_t* valid, int32_t* latitude, int32_t* longitude) {
  if (valid == nullptr || latitude == nullptr || longitude == nullptr) {
    return EXIV_STATUS_BAD_ARGUMENT;
  }
  try {
    std::lock_guard<std::mutex> lock(g_mu);
    if (!g_image) return EXIV_STATUS_NO_IMAGE;
    int32_t lat = 0, lon = 0;
    const bool found = Position(*g_image, &lat, &lon);
    *valid = found ? 1 : 0, *latitude = lat, *longitude = lon;
    return EXIV_STATUS_OK;
  } catch (...) {
    return EXIV_STATUS_INTERNAL;
  }
}

}  // extern "C"
