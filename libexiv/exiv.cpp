// libexiv.so over libexiv2: the current image and the reads of its metadata.
#include "exiv.h"

#include <exiv2/exiv2.hpp>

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

}  // namespace

extern "C" {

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
    const Exiv2::ExifData& data = g_image->exifData();
    static const char* kKeys[] = {"Exif.Photo.DateTimeOriginal", "Exif.Photo.DateTimeDigitized",
                                  "Exif.Image.DateTime"};
    for (const char* key : kKeys) {
      const Exiv2::Exifdatum* d = FindExif(data, key);
      if (d == nullptr) continue;
      std::string text = d->toString();
      while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
      if (text.empty()) continue;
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
