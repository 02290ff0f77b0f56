/*
 * Sends the viewer something to show for one catalogued file. ServePreview sends types the browser
 * handles straight from the disk; for the rest it looks in the cache, checks the stored JPEG, has
 * the maker produce it when it is absent or damaged, and then sends the file at the cache's path.
 * The content digest ties these steps together: it names the cache entry, the remembered failure
 * and the version in the address PreviewUrl builds.
 */
#include "webgallery/PreviewAnswer.h"

#include <memory>

#include "localfile/picturehead.h"
#include "platform/fs/BelowRoot.h"
#include "platform/fs/File.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "webgallery/FileServe.h"
#include "webgallery/JsonAnswer.h"

namespace webgallery {

namespace {

using platform::http::Request;
using platform::http::Response;

// The value of `key` in a query string, as sent (a digest needs no decoding).
std::string RawQueryValue(const std::string& query, const std::string& key) {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    if (amp == std::string::npos) amp = query.size();
    const size_t eq = query.find('=', pos);
    // A part without "=" finds the one of a later part, beyond amp, and is skipped. For key "v" in
    // "a=1&v=AB" the second turn has pos 4, eq 5 and amp 8, and returns "AB".
    if (eq != std::string::npos && eq < amp && query.compare(pos, eq - pos, key) == 0) {
      return query.substr(eq + 1, amp - eq - 1);
    }
    pos = amp + 1;
  }
  return std::string();
}

void Busy(Response* out, const std::string& why) {
  WriteJsonError(out, 503, why);
  out->headers.emplace_back("Retry-After", "2");
}

}  // namespace

std::string PreviewUrl(int64_t fileId, const std::string& md5) {
  return "/api/files/" + std::to_string(fileId) + "/preview?v=" + md5;
}

// Judges by the head and the last two bytes, so a file cut short is noticed without decoding the
// picture.
bool PreviewIsWhole(const std::string& path) {
  platform::fs::File file;
  uint64_t size = 0;
  // The minimum of 4 bytes also keeps size - 2 below from wrapping around.
  if (platform::fs::File::OpenForReading(path, &file) || file.Size(&size) || size < 4) return false;
  const localfile::PictureHead head = localfile::ReadPictureHeadOf(file.fd(), path);
  if (!head.SizedJpeg() || head.width > PreviewMaker::kLongSide || head.height > PreviewMaker::kLongSide) return false;
  char end[2] = {0, 0};
  size_t got = 0;
  if (file.ReadAt(size - 2, end, 2, &got) || got != 2) return false;
  // The casts matter where char is signed: there the byte 0xFF reads as -1 and would not equal
  // 0xFF.
  return static_cast<unsigned char>(end[0]) == 0xFF && static_cast<unsigned char>(end[1]) == 0xD9;
}

void ServePreview(const Request& r, const std::string& query, const datalayer::FileInfo& f, const std::string& root,
                  PreviewCache* cache, PreviewMaker* maker, const localfile::ImportSetUp& tools, Response* out) {
  const MediaType type = MediaTypeOf(f.FileName);
  const PreviewWay way = PreviewWayOf(f.FileName, static_cast<int64_t>(f.FileType));
  FileAnswer a;
  if (way == PreviewWay::kOriginal || (way == PreviewWay::kNone && type.shown != Shown::kDownload)) {
    // What the browser shows is sent as it is, never as a download.
    a.path = f.FilePath;
    a.root = root;
    a.contentType = type.contentType;
    a.etagBase = f.FileMD5;
    a.cacheControl = "private, no-cache";
    return ServeFile(r, a, out);
  }
  if (way == PreviewWay::kNone) return WriteJsonError(out, 415, "No preview is made for this kind of file.");
  // Tested after the originals have been sent, so those need neither cache nor maker.
  if (cache == nullptr || maker == nullptr) return Busy(out, "Previews are off: the service has no thumbnail folder.");
  if (!PreviewCache::IsDigest(f.FileMD5)) return WriteJsonError(out, 422, "The file's content digest is not known.");

  const std::string& md5 = f.FileMD5;
  const std::string place = cache->PathOf(md5);
  std::string why;
  // A hit speaks for the cache's index only; the file on the disk is checked next.
  bool ready = cache->Use(md5);
  if (ready && !PreviewIsWhole(place)) {
    LOG_WARNINGF("the preview %s is damaged; it is made again", vlog::Quote(place).c_str());
    cache->Remove(md5);
    ready = false;
  }
  if (!ready) {
    // A remembered failure answers at once, without opening the photo or asking the maker again.
    if (maker->Failed(md5, &why)) return WriteJsonError(out, 422, why);
    auto file = std::make_shared<platform::fs::File>();
    Error oerr = f.FilePath.empty() ? Error("no path")
                 : root.empty()     ? platform::fs::File::OpenForReading(f.FilePath, file.get())
                                    : platform::fs::OpenFileBelow(root, f.FilePath, file.get());
    if (oerr) return WriteJsonError(out, 404, "the file is missing on the disk");
    switch (maker->Make(PreviewMaker::Photo{md5, way, std::move(file)}, tools, &why)) {
      case PreviewMaker::Outcome::kMade:
        break;
      case PreviewMaker::Outcome::kFailed:
        return WriteJsonError(out, 422, why);
      case PreviewMaker::Outcome::kBusy:
        return Busy(out, "Other previews are being made; try again in a moment.");
      case PreviewMaker::Outcome::kStopping:
        return Busy(out, "The service is stopping.");
    }
  }
  a.path = place;
  a.contentType = "image/jpeg";
  // The prefix keeps this tag apart from the original's, which is built on the bare digest.
  a.etagBase = "p" + md5;
  // A preview asked for under its content digest never changes.
  a.cacheControl = RawQueryValue(query, "v") == md5 ? "private, max-age=31536000, immutable" : "private, no-cache";
  ServeFile(r, a, out);
}

}  // namespace webgallery
