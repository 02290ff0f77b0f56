// libexiv.so over libexiv2: the current image and the reads of its metadata.
#include "exiv.h"

#include <exiv2/exiv2.hpp>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/dl/Utf16Name.h"

namespace {

std::mutex g_mu;                        // guards g_image
std::unique_ptr<Exiv2::Image> g_image;  // the current image, or none
std::once_flag g_setup;

void SetUp() {
  std::call_once(g_setup, [] {
    // libexiv2 writes warnings to the error output by default.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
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

// The capture date-time text of `data` (see exifdata_get_image_photodatetime);
// false when it holds none.
bool PhotoDateTimeText(const Exiv2::ExifData& data, std::string* out) {
  static const char* kKeys[] = {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized",
                                "Exif.Image.DateTime"};
  for (const char* key : kKeys) {
    const Exiv2::Exifdatum* d = FindExif(data, key);
    if (d == nullptr) continue;
    std::string text = d->toString();
    while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
    if (text.empty()) continue;
    *out = std::move(text);
    return true;
  }
  return false;
}

void ReadCamera(const Exiv2::Image& image, exiv_camera* out) {
  const Exiv2::ExifData& data = image.exifData();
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
  out->width = static_cast<uint32_t>(image.pixelWidth());
  out->height = static_cast<uint32_t>(image.pixelHeight());
  if (out->width != 0 && out->height != 0) out->present |= EXIV_HAS_SIZE;
  out->orientation = OrientationOf(data);
  if (out->orientation != 0) out->present |= EXIV_HAS_ORIENTATION;
  if (SignedCoordinate(data, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', 90,
                       &out->latitude) &&
      SignedCoordinate(data, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W', 180,
                       &out->longitude)) {
    out->present |= EXIV_HAS_POSITION;
  } else {
    out->latitude = 0, out->longitude = 0;
  }
  std::string date;
  if (PhotoDateTimeText(data, &date) && CopyText(date, out->datetime)) out->present |= EXIV_HAS_DATETIME;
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
    // Always a plain file: a name is never taken as a URL or a protocol.
    Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(name));
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
    if (image.get() == nullptr) return EXIV_STATUS_CANNOT_READ;
    image->readMetadata();
    ReadCamera(*image, out);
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
    // Always a plain file: a name is never taken as a URL or a protocol.
    Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(name));
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(io);
    if (image.get() == nullptr) return EXIV_STATUS_CANNOT_READ;
    image->readMetadata();
    std::lock_guard<std::mutex> lock(g_mu);
    g_image.reset(image.release());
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
    std::string text;
    if (PhotoDateTimeText(g_image->exifData(), &text)) {
      std::u16string wide = platform::BytesToUtf16(text);
      uint32_t n = wide.size() < *length ? static_cast<uint32_t>(wide.size()) : *length;
      for (uint32_t i = 0; i < n; ++i) buffer[i] = wide[i];
      *length = n;
      return EXIV_STATUS_OK;
    }
    // No capture time is a photo's normal state, not a failed read.
    *length = 0;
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
    *width = static_cast<uint32_t>(g_image->pixelWidth());
    *height = static_cast<uint32_t>(g_image->pixelHeight());
    *orientation = OrientationOf(g_image->exifData());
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
    *orientation = OrientationOf(g_image->exifData());
    Exiv2::PreviewManager previews(*g_image);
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
    const Exiv2::ExifData& data = g_image->exifData();
    int32_t lat = 0, lon = 0;
    if (SignedCoordinate(data, "Exif.GPSInfo.GPSLatitude", "Exif.GPSInfo.GPSLatitudeRef", 'S', 90,
                         &lat) &&
        SignedCoordinate(data, "Exif.GPSInfo.GPSLongitude", "Exif.GPSInfo.GPSLongitudeRef", 'W',
                         180, &lon)) {
      *valid = 1, *latitude = lat, *longitude = lon;
    } else {
      *valid = 0, *latitude = 0, *longitude = 0;
    }
    return EXIV_STATUS_OK;
  } catch (...) {
    return EXIV_STATUS_INTERNAL;
  }
}

}  // extern "C"
