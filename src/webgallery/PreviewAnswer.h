// The answer to GET /api/files/{id}/preview: what the viewer shows of one
// catalogued file. A photo the browser decodes, a video and a sound are sent
// as themselves; a HEIF, a TIFF or a raw photo as its preview (PreviewMaker),
// made on the first view and kept in the cache. The file is named by its
// catalogue record only, with the rules of FileServe (If-None-Match, ranges,
// a root's links not followed).
//
// Failures answer JSON errors with a sentence for people: 404 (the file is
// missing on the disk), 415 (a kind that has no preview), 422 (no tool can
// read the photo, or the converter was stopped at its limit), 503 with
// Retry-After (previews are off, the maker is busy, the service stops). A
// cached preview that is not a whole JPEG within the preview's size is
// removed and made again.
#pragma once

#include <string>

#include "datalayer/records.h"
#include "localfile/importsetup.h"
#include "platform/http/Message.h"
#include "webgallery/PreviewMaker.h"

namespace webgallery {

// The preview's address for the record: by id, with its digest as the version.
std::string PreviewUrl(int64_t fileId, const std::string& md5);

// True when `path` holds a whole JPEG (its frame header, its end marker)
// whose long side is at most PreviewMaker::kLongSide.
bool PreviewIsWhole(const std::string& path);

// `maker` and `cache` are null when previews are off; `root` is the root
// path the file lies below (empty: none).
void ServePreview(const platform::http::Request& r, const std::string& query, const datalayer::FileInfo& f,
                  const std::string& root, PreviewCache* cache, PreviewMaker* maker,
                  const localfile::ImportSetUp& tools, platform::http::Response* out);

}  // namespace webgallery
