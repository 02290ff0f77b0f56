/*
 * Answers a request for one file's recorded details by copying the facts FileMeta reads into a
 * JSON record. Failures are sorted out first: no reader is 503, a failed read 500, an unknown file
 * 404; the rest is 200, with "read" telling whether the details were obtained.
 */
#include "webgallery/MetadataAnswer.h"

#include "filemeta/FileMeta.h"
#include "platform/log/Log.h"
#include "webgallery/JsonAnswer.h"

namespace webgallery {

void ServeMetadata(filemeta::FileMeta* meta, int64_t fileId, platform::http::Response* out) {
  using nlohmann::json;
  if (meta == nullptr) return WriteJsonError(out, 503, "the file details are not set up");
  filemeta::FileFacts f;
  if (Error err = meta->Read(fileId, &f)) {
    // The cause goes to the log; the page gets a general sentence.
    LOG_ERRORF("web gallery: reading the file's details: %s", err.message().c_str());
    return WriteJsonError(out, 500, "reading the file's details failed");
  }
  if (f.answer == filemeta::MetaAnswer::kNoFile) return WriteJsonError(out, 404, "no such file");
  // Stays JSON null without a place, so the key is present either way.
  json place = nullptr;
  // The coordinates are held in millionths of a degree: 48858400 becomes 48.8584.
  if (f.hasPlace) place = {{"text", f.place}, {"link", f.placeLink}, {"lat", f.lat / 1e6}, {"long", f.lon / 1e6}};
  WriteJson(out, {{"id", fileId},
                  {"read", f.answer == filemeta::MetaAnswer::kRead},
                  {"why", f.why},
                  {"kind", f.kind},
                  {"make", f.make},
                  {"model", f.model},
                  {"lens", f.lens},
                  {"exposure", f.exposure},
                  {"aperture", f.aperture},
                  {"iso", f.iso},
                  {"focalLength", f.focalLength},
                  {"width", f.width},
                  {"height", f.height},
                  {"pixelSize", f.pixelSize},
                  {"orientation", f.orientation},
                  {"orientationText", f.orientationText},
                  {"place", place},
                  {"lengthMs", f.lengthMs},
                  {"length", f.length},
                  {"captureTime", f.captureTime},
                  {"dateSource", f.dateSource}});
}

}  // namespace webgallery
