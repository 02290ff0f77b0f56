/*
 * Answers a request for one file with its headers and, where needed, a body that refers to the
 * open file. ServeFile opens and checks the file first, then builds the ETag, which both the
 * If-None-Match and the If-Range checks need, and only then settles the status and the stretch to
 * send. The 304 and 416 answers leave before a body is attached.
 */
#include "webgallery/FileServe.h"

#include <cinttypes>

#include "platform/fs/BelowRoot.h"
#include "platform/fs/FileSystem.h"
#include "webgallery/ByteRange.h"
#include "webgallery/JsonAnswer.h"

namespace webgallery {

namespace {

using platform::http::Request;
using platform::http::Response;

}  // namespace

std::string AttachmentHeader(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string plain, encoded;
  for (unsigned char c : name) {
    const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_';
    // Works byte by byte: "é" in UTF-8 becomes "__" in the plain name and "%C3%A9" in the encoded
    // one. Quotes and line breaks are replaced too, so a name cannot end the quoted text or the
    // header early.
    plain += safe ? static_cast<char>(c) : '_';
    if (safe) {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  if (plain.empty()) plain = "download";
  return "attachment; filename=\"" + plain + "\"; filename*=UTF-8''" + encoded;
}

void ServeFile(const Request& r, const FileAnswer& what, Response* out) {
  platform::fs::FileStatus st;
  auto file = std::make_shared<platform::http::FileBody>();
  if (what.path.empty()) return WriteJsonError(out, 404, "the file is missing on the disk");
  Error oerr = what.root.empty() ? platform::fs::File::OpenForReading(what.path, &file->file)
                                 : platform::fs::OpenFileBelow(what.root, what.path, &file->file);
  // These checks come after opening and use the open descriptor. The 404 exits all precede the
  // first header, so no ETag or cache rule is added to an error here.
  if (oerr || platform::fs::StatOpen(file->file.fd(), what.path, &st) || !st.is_regular) {
    return WriteJsonError(out, 404, "the file is missing on the disk");
  }
  uint64_t size = 0;
  if (file->file.Size(&size)) return WriteJsonError(out, 404, "the file is missing on the disk");
  char tag[160];
  // Size and modification time down to the nanosecond join the digest, so a file rewritten on the
  // disk gets a new tag even while etagBase stays the same.
  std::snprintf(tag, sizeof tag, "\"%.64s-%" PRIu64 "-%" PRId64 ".%09ld\"", what.etagBase.c_str(), size,
                static_cast<int64_t>(st.modify_time.tv_sec), static_cast<long>(st.modify_time.tv_nsec));
  const std::string etag = tag;
  out->headers.emplace_back("ETag", etag);
  out->headers.emplace_back("Cache-Control", what.cacheControl);
  out->headers.emplace_back("Accept-Ranges", "bytes");
  if (NoneMatchHits(r.Header("If-None-Match"), etag)) {
    out->status = 304;
    return;
  }
  out->headers.emplace_back("Content-Type", what.contentType);
  if (!what.downloadName.empty()) out->headers.emplace_back("Content-Disposition", AttachmentHeader(what.downloadName));
  const RangeDecision range = DecideRange(r.Header("Range"), r.Header("If-Range"), etag, size);
  if (range.kind == RangeDecision::kUnsatisfiable) {
    out->status = 416;
    // Tells the client the real size, so it can ask again within it.
    out->headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
    return;
  }
  file->offset = range.offset;
  file->length = range.length;
  if (range.kind == RangeDecision::kPartial) {
    out->status = 206;
    // The last position is inclusive: offset 800 and length 200 of 1,000 bytes give "bytes
    // 800-999/1000".
    out->headers.emplace_back("Content-Range", "bytes " + std::to_string(range.offset) + "-" +
                                                   std::to_string(range.offset + range.length - 1) + "/" +
                                                   std::to_string(size));
  } else {
    out->status = 200;
  }
  out->file = std::move(file);
}

}  // namespace webgallery
