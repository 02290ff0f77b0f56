/*
 * Classifies a file by its name alone: the extension is looked up in one table that gives both the
 * Content-Type and the way the page can show it. The preview choice builds on the same lookup,
 * after the catalogue's thumbnail kind has been tested. The contents are not read, so the answer
 * is only as good as the extension, and an unlisted one falls back to a download.
 */
#include "webgallery/MediaType.h"

#include <cstring>

namespace webgallery {

namespace {

// One row for an extension, written in lower case without the dot, because the lookup compares
// exactly.
struct Entry {
  const char* ext;
  MediaType type;
};

// Only types a browser shows safely are sent as themselves; SVG and HTML
// never are (they could run script), whatever a file is called.
constexpr Entry kTypes[] = {
    {"jpg", {"image/jpeg", Shown::kImage}},     {"jpeg", {"image/jpeg", Shown::kImage}},
    {"jpe", {"image/jpeg", Shown::kImage}},     {"png", {"image/png", Shown::kImage}},
    {"gif", {"image/gif", Shown::kImage}},      {"webp", {"image/webp", Shown::kImage}},
    {"bmp", {"image/bmp", Shown::kImage}},      {"avif", {"image/avif", Shown::kImage}},
    {"heic", {"image/heic", Shown::kDownload}}, {"heif", {"image/heif", Shown::kDownload}},
    {"tif", {"image/tiff", Shown::kDownload}},  {"tiff", {"image/tiff", Shown::kDownload}},
    {"mp4", {"video/mp4", Shown::kVideo}},      {"m4v", {"video/mp4", Shown::kVideo}},
    {"webm", {"video/webm", Shown::kVideo}},    {"ogv", {"video/ogg", Shown::kVideo}},
    {"mov", {"video/quicktime", Shown::kVideo}}, {"mkv", {"video/x-matroska", Shown::kDownload}},
    {"avi", {"video/x-msvideo", Shown::kDownload}}, {"wmv", {"video/x-ms-wmv", Shown::kDownload}},
    {"3gp", {"video/3gpp", Shown::kDownload}},  {"mts", {"video/mp2t", Shown::kDownload}},
    {"mp3", {"audio/mpeg", Shown::kAudio}},     {"m4a", {"audio/mp4", Shown::kAudio}},
    {"aac", {"audio/aac", Shown::kAudio}},      {"wav", {"audio/wav", Shown::kAudio}},
    {"flac", {"audio/flac", Shown::kAudio}},    {"ogg", {"audio/ogg", Shown::kAudio}},
    {"opus", {"audio/ogg", Shown::kAudio}},     {"wma", {"audio/x-ms-wma", Shown::kDownload}},
    {"hif", {"image/heif", Shown::kDownload}},
};

// The extension of `fileName` in lower case; empty when it has none.
std::string Extension(const std::string& fileName) {
  const size_t dot = fileName.rfind('.');
  // No dot, or a dot at the very end as in "name.", counts as no extension; "a.tar.GZ" gives "gz"
  // and ".jpg" gives "jpg".
  if (dot == std::string::npos || dot + 1 >= fileName.size()) return std::string();
  std::string ext = fileName.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

// The catalogue's thumbnail kind of raw photos.
constexpr int64_t kRawThumbKind = 2;

}  // namespace

MediaType MediaTypeOf(const std::string& fileName) {
  const std::string ext = Extension(fileName);
  if (!ext.empty()) {
    for (const Entry& e : kTypes) {
      if (ext == e.ext) return e.type;
    }
  }
  // Raw photos and anything else: bytes to save, never to render.
  return {"application/octet-stream", Shown::kDownload};
}

const char* ShownName(Shown s) {
  switch (s) {
    case Shown::kImage:
      return "image";
    case Shown::kVideo:
      return "video";
    case Shown::kAudio:
      return "audio";
    // Leaves the switch for the shared return, which also answers a value outside the enum.
    case Shown::kDownload:
      break;
  }
  return "download";
}

PreviewWay PreviewWayOf(const std::string& fileName, int64_t thumbKind) {
  // The catalogue's kind outranks the name: a file of kind 2 called "x.jpg" is treated as raw.
  if (thumbKind == kRawThumbKind) return PreviewWay::kRaw;
  const MediaType type = MediaTypeOf(fileName);
  if (type.shown == Shown::kImage) return PreviewWay::kOriginal;
  const std::string ext = Extension(fileName);
  // The table marks HEIF and TIFF as downloads like many other types, so the extension has to pick
  // out those a converter can handle.
  if (ext == "heic" || ext == "heif" || ext == "hif") return PreviewWay::kConverterAsStored;
  if (ext == "tif" || ext == "tiff") return PreviewWay::kConverterTurned;
  return PreviewWay::kNone;
}

}  // namespace webgallery
