// Fuzz target: the bodies phones send to "/uploadrequest" and "/file", and
// what the upload routes make of them before touching any file.
//
// The input is decoded as both request records. An announcement that passes
// the path rule (the device folder's name taken from its DeviceUUID and
// FAlbumName) has its folders and paths formed below a fixed upload folder
// and thumbnail root: each must stay there, one component per phone text.
// A chunk's checks go in order: a length below 1 first, then an offset other
// than the received count (stale, whatever the size), then the size; only a
// chunk at the count and within the size is written. Its data must decode,
// encode and decode to the same bytes. A body that begins with "{" is decoded once more with a long string
// put in front of its first key, which the decoder moves aside: the fields
// and the failure must be the same, with the offsets moved on by its length.
// Faults are crashes, leaks, a path that leaves its folder and a difference.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "restapi/upload/UploadPaths.h"
#include "restapi/restapi.h"
#include "util/base64.h"

namespace {

void Require(bool ok) {
  if (!ok) __builtin_trap();
}

std::vector<std::string_view> Split(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

// `path` is `root` followed by exactly the components `want` (an empty last
// one for a folder), none of them "", "." or "..".
void RequireBelow(const std::string& path, const std::string& root, const std::vector<std::string>& want) {
  Require(path.compare(0, root.size(), root) == 0);
  std::vector<std::string_view> parts = Split(std::string_view(path).substr(root.size()));
  Require(parts.size() == want.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    Require(parts[i] == want[i]);
    const bool lastOfFolder = i + 1 == parts.size() && want[i].empty();
    Require(lastOfFolder || (!parts[i].empty() && parts[i] != "." && parts[i] != ".."));
    Require(parts[i].find('\0') == std::string_view::npos && parts[i].find('\\') == std::string_view::npos);
  }
}

void Announcement(const restapi::FileUploadRequest& req) {
  const std::string& name = req.FAlbumName;
  const std::string& uuid = req.DeviceUUID;
  const std::string md5 = restapi::UpperAscii(req.FMd5);
  (void)restapi::PhoneDateMillis(req.FAddDate);
  Require(restapi::PhoneDateTimeText(req.FModifyDate).size() == 19);
  if (restapi::CheckDeviceFolder(name, uuid) || restapi::CheckFileName(req.FName) || restapi::CheckMd5Text(md5))
    return;
  const std::string up = (req.FReset & 1) ? "/srv/up/" : "/srv/up";
  const std::string thumbs = (req.FReset & 2) ? "/srv/th/" : "/srv/th";
  const restapi::UploadPaths p =
      restapi::FormUploadPaths(up, thumbs, name, uuid, req.FName, md5, req.FAddDate);
  const std::string device = name + "(" + uuid + ")";
  const std::string month = p.monthFolder.substr(p.deviceFolder.size(), 7);
  RequireBelow(p.deviceFolder, "/srv/up/", {device, ""});
  RequireBelow(p.monthFolder, "/srv/up/", {device, month, ""});
  RequireBelow(p.targetPath, "/srv/up/", {device, month, req.FName});
  RequireBelow(p.partialPath, "/srv/up/", {device, ".partial", md5});
  RequireBelow(p.thumbPath, "/srv/th/", {device, month, md5 + ".png"});
  Require(p.relativePath == "/" + device + "/" + month + "/" + req.FName.str());
  Require(up + restapi::WithoutLeadingPrefix(p.targetPath, up) == p.targetPath);  // the catalogue joins it back
  const int n = static_cast<int>(static_cast<uint64_t>(req.FCrc32) % 100000) + 2;
  const std::string numbered = restapi::NumberedName(req.FName, n);
  Require(!restapi::CheckFileName(numbered));
}

void Chunk(const restapi::FileUploadData& req) {
  const int64_t size = req.FCrc32, received = req.FOffset ^ (req.FCrc32 & 0xFF);
  const restapi::ChunkVerdict v = restapi::JudgeChunk(size, received, req.FOffset, req.FDataLen);
  const __int128 end = static_cast<__int128>(req.FOffset) + req.FDataLen;
  Require((v == restapi::ChunkVerdict::kBadLength) == (req.FDataLen < 1));
  if (req.FDataLen >= 1) Require((v == restapi::ChunkVerdict::kStale) == (req.FOffset != received));
  if (v == restapi::ChunkVerdict::kWrite) Require(req.FOffset == received && end <= size);
  if (v == restapi::ChunkVerdict::kPastSize) Require(req.FOffset == received && end > size);
  std::string data;
  if (util::Base64Decode(req.FData, &data)) {
    Require(data.empty());
    return;
  }
  std::string again;
  Require(!util::Base64Decode(util::Base64Encode(data), &again) && again == data);
}

// `message` with a trailing "at byte N" moved on by `by` when N >= 1.
std::string Shifted(const std::string& message, size_t by) {
  const std::string tag = " at byte ";
  const size_t at = message.rfind(tag);
  if (at == std::string::npos) return message;
  const std::string digits = message.substr(at + tag.size());
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return message;
  const size_t n = std::stoull(digits);
  return message.substr(0, at + tag.size()) + std::to_string(n >= 1 ? n + by : n);
}

void SameWithLongString(std::string_view body, const restapi::FileUploadData& plain, const Error& plainErr) {
  if (body.empty() || body[0] != '{') return;
  // Before the first key, or alone in an object that has none.
  const size_t next = body.find_first_not_of(" \t\r\n", 1);
  const bool empty = next != std::string_view::npos && body[next] == '}';
  const std::string pad = "\"Pad\":\"" + std::string(5000, 'P') + (empty ? "\"" : "\",");
  const std::string padded = "{" + pad + std::string(body.substr(1));
  restapi::FileUploadData rec;
  const Error err = rec.Decode(padded);
  Require(static_cast<bool>(err) == static_cast<bool>(plainErr));
  if (err) {
    Require(err.message() == Shifted(plainErr.message(), pad.size()));
    return;
  }
  Require(rec.Method == plain.Method && rec.SvrUUID == plain.SvrUUID && rec.AuthCode == plain.AuthCode &&
          rec.DeviceUUID == plain.DeviceUUID && rec.FId == plain.FId && rec.FType == plain.FType &&
          rec.FMd5 == plain.FMd5 && rec.FOffset == plain.FOffset && rec.FCrc32 == plain.FCrc32 &&
          rec.FDataLen == plain.FDataLen && rec.FData == plain.FData);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  restapi::FileUploadRequest req;
  if (!req.Decode(body)) Announcement(req);
  restapi::FileUploadData chunk;
  const Error chunkErr = chunk.Decode(body);
  if (!chunkErr) Chunk(chunk);
  SameWithLongString(body, chunk, chunkErr);
  std::string raw;
  (void)util::Base64Decode(body, &raw);
  return 0;
}
