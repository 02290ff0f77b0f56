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

}  // namespace webgallery
