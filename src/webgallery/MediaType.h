// The Content-Type of a file by its name's extension, and how the page can
// show it: in an <img>, a <video>, an <audio>, or only as a download (raw
// photos and formats browsers do not decode). Pure; tested as a table.
#pragma once

#include <string>

namespace webgallery {

enum class Shown { kImage, kVideo, kAudio, kDownload };

struct MediaType {
  const char* contentType;
  Shown shown;
};

MediaType MediaTypeOf(const std::string& fileName);

// "view" names of Shown for the page.
const char* ShownName(Shown s);

// How the viewer gets a photo it can show: the file itself (a type the
// browser decodes), a preview made by the converter (HEIF family: it applies
// the file's own rotation, so no EXIF turn follows; TIFF: turned by its
// orientation), a preview from a raw photo's embedded one (the catalogue's
// thumbnail kind says raw), or none (videos, sounds and other files).
enum class PreviewWay { kOriginal, kConverterAsStored, kConverterTurned, kRaw, kNone };

PreviewWay PreviewWayOf(const std::string& fileName, int64_t thumbKind);

}  // namespace webgallery
