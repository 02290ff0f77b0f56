// Fuzz target: the bodies phones send to "/uploadrequest" and "/file", and
// what the upload routes make of them before touching any file.
//
// The input is decoded as both request records. An announcement that passes
// the path rule (the device folder's name taken from its DeviceUUID and
// FAlbumName) has its folders and paths formed below a fixed upload folder
// and thumbnail root: each must stay there, one component per phone text.
// A chunk's checks must only let through a chunk at the received count and
// within the size, and its data must decode, encode and decode to the same
// bytes. Faults are crashes, leaks, and a path that leaves its folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "restapi/UploadPaths.h"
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
  Require(p.relativePath == "/" + device + "/" + month + "/" + req.FName);
  Require(up + restapi::WithoutLeadingPrefix(p.targetPath, up) == p.targetPath);  // the catalogue joins it back
  const int n = static_cast<int>(static_cast<uint64_t>(req.FCrc32) % 100000) + 2;
  const std::string numbered = restapi::NumberedName(req.FName, n);
  Require(!restapi::CheckFileName(numbered));
}

void Chunk(const restapi::FileUploadData& req) {
  const int64_t size = req.FCrc32, received = req.FOffset ^ (req.FCrc32 & 0xFF);
  const restapi::ChunkVerdict v = restapi::JudgeChunk(size, received, req.FOffset, req.FDataLen);
  if (v == restapi::ChunkVerdict::kWrite || v == restapi::ChunkVerdict::kStale) {
    Require(req.FDataLen >= 1 && req.FOffset <= size && req.FDataLen <= size - req.FOffset);
  }
  if (v == restapi::ChunkVerdict::kWrite) Require(req.FOffset == received);
  std::string data;
  if (util::Base64Decode(req.FData, &data)) {
    Require(data.empty());
    return;
  }
  std::string again;
  Require(!util::Base64Decode(util::Base64Encode(data), &again) && again == data);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  restapi::FileUploadRequest req;
  if (!req.Decode(body)) Announcement(req);
  restapi::FileUploadData chunk;
  if (!chunk.Decode(body)) Chunk(chunk);
  std::string raw;
  (void)util::Base64Decode(body, &raw);
  return 0;
}
