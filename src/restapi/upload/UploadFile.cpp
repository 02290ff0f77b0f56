// "/file": the content of an announced file, one base64 chunk per request.
// A chunk is written only at the end of what was received, and only when it
// stays within the announced size and decodes to exactly the length it
// declares; the last one completes the upload (UploadComplete.cpp). A chunk
// at another offset is answered with the count received, so the phone can
// go on from there.
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "restapi/HttpService.h"
#include "restapi/upload/UploadPaths.h"
#include "restapi/upload/UploadRoute.h"
#include "restapi/upload/UploadSteps.h"
#include "restapi/restapi.h"
#include "util/base64.h"

namespace restapi {

namespace {

// How much of a decoded chunk is held at once on its way to the file.
constexpr size_t kChunkWritePiece = 256 * 1024;

// The first chunk fixes where the file goes: the device's current month
// folder and the root that folder lies below. A thumbnail path formed at the
// announcement below another thumbnail root (the setting changed since) is
// formed again below this root's.
Error FixTarget(UploadFileInfo& entry, const HttpServiceAuth& dev) {
  // After a new login the device has no month folder until it announces
  // again; the file would otherwise land outside the upload folder.
  if (dev.UploadCurPath.empty() || dev.UploadCurRoot.id == 0) {
    return Error("no month folder for this device since its login; the file must be announced again");
  }
  entry.FFileSavePath = dev.UploadCurPath + entry.FName;
  entry.FRoot = dev.UploadCurRoot;
  const std::string& thumbs = entry.FRoot.thumbFolder;
  if (!PathLiesBelow(entry.FThumbPathFile, thumbs)) {
    entry.FThumbPathFile = UploadThumbPath(entry.FRoot.folder, thumbs, entry.FFileSavePath, entry.FMd5);
  }
  LOG_DEBUGF("FFileSavePath:%s,%s", vlog::Quote(entry.FAddDate).c_str(), vlog::Quote(entry.FFileSavePath).c_str());
  return Error();
}

// One "upload_data" chunk; returns the result code and sets the offset of
// the answer.
int64_t TakeChunk(HttpService& link, const FileUploadData& req, HttpServiceAuth& dev, int64_t* offset)
    REQUIRES(link.clientInfosLock) {
  const std::string md5 = UpperAscii(req.FMd5);
  UploadFileInfo* entry = nullptr;
  if (!link.HasExistUploadFileInfo(md5, &entry)) {
    LOG_ERRORF("接收到文件数据，但是文件信息不存在!!!,文件md5:%s", vlog::Quote(md5).c_str());
    return REST_DATAERR;
  }
  link.fileInfos.Touch(md5, link.UploadNow());
  entry->FDeviceAuth = dev.AuthCode;
  LOG_FINESTF("数据件大小:%lld,已经接收数据:%lld,偏移:%lld,数据长度:%lld, 原始CRC32:%lld",
              static_cast<long long>(entry->FTSize), static_cast<long long>(entry->FUploadedLen),
              static_cast<long long>(req.FOffset), static_cast<long long>(req.FDataLen),
              static_cast<long long>(req.FCrc32));
  if (JudgeChunk(entry->FTSize, entry->FUploadedLen, req.FOffset, req.FDataLen) == ChunkVerdict::kBadLength) {
    return REST_DATAERR;
  }

  if (entry->State() == UploadState::kVerified || entry->State() == UploadState::kPlaced) {
    // Verified, only its move into place or its catalogue record is
    // missing: a chunk elsewhere runs those again; nothing more is written.
    // Should the verified file be gone, the answer (0, offset 0) asks for
    // the file again.
    if (JudgeChunk(entry->FTSize, entry->FUploadedLen, req.FOffset, req.FDataLen) != ChunkVerdict::kStale) {
      LOG_ERRORF("chunk beyond the announced size %lld: offset %lld, length %lld, md5:%s",
                 static_cast<long long>(entry->FTSize), static_cast<long long>(req.FOffset),
                 static_cast<long long>(req.FDataLen), vlog::Quote(md5).c_str());
      return REST_DATAERR;
    }
    return CompleteUpload(link, *entry, dev);
  }

  if (entry->State() == UploadState::kAnnounced) {
    if (Error err = FixTarget(*entry, dev)) {
      LOG_ERRORF("%s:%s", err.message().c_str(), vlog::Quote(md5).c_str());
      return REST_DATAERR;
    }
  }
  const int64_t before = entry->FUploadedLen;
  const bool fresh = !entry->FDigest;  // a new or restarted upload
  if (fresh) entry->FDigest = std::make_shared<UploadDigest>();
  platform::fs::File* file = nullptr;
  if (Error err = link.partialFiles.Open(md5, entry->FPartialPath, &entry->FUploadedLen, entry->FDigest, &file)) {
    LOG_ERRORF("创建文件出错:%s", err.message().c_str());
    return REST_CREATEFILEERR;
  }
  if (entry->State() == UploadState::kAnnounced) entry->MoveTo(UploadState::kReceiving);
  if (!fresh && entry->FUploadedLen != before) {
    // The file held less than was counted: the digest starts again.
    entry->FDigest = std::make_shared<UploadDigest>();
    if (Error err = link.partialFiles.Open(md5, entry->FPartialPath, &entry->FUploadedLen, entry->FDigest, &file)) {
      LOG_ERRORF("创建文件出错:%s", err.message().c_str());
      return REST_CREATEFILEERR;
    }
  }
  if (fresh || entry->FUploadedLen != before) entry->FDigest->Extend(*file, entry->FUploadedLen);

  // In this order: the offset first (a stale chunk is answered with the
  // count), then the size.
  switch (JudgeChunk(entry->FTSize, entry->FUploadedLen, req.FOffset, req.FDataLen)) {
    case ChunkVerdict::kBadLength:
      return REST_DATAERR;
    case ChunkVerdict::kStale:
      break;
    case ChunkVerdict::kPastSize:
      LOG_ERRORF("chunk beyond the announced size %lld: offset %lld, length %lld, md5:%s",
                 static_cast<long long>(entry->FTSize), static_cast<long long>(req.FOffset),
                 static_cast<long long>(req.FDataLen), vlog::Quote(md5).c_str());
      return REST_DATAERR;
    case ChunkVerdict::kWrite: {
      // The chunk is checked whole before anything is written, then decoded
      // piece by piece straight into the file: no copy of its size is made.
      uint64_t size = 0;
      if (Error err = util::Base64DecodedSize(req.FData, &size)) {
        LOG_ERRORF("BASE64解码错误:%s", err.message().c_str());
        return REST_DATAERR;
      }
      if (size != static_cast<uint64_t>(req.FDataLen)) {
        LOG_ERRORF("chunk of %llu bytes declared as %lld, md5:%s", static_cast<unsigned long long>(size),
                   static_cast<long long>(req.FDataLen), vlog::Quote(md5).c_str());
        return REST_DATAERR;
      }
      const uint64_t at = static_cast<uint64_t>(entry->FUploadedLen);
      if (Error err = util::Base64DecodePieces(req.FData, kChunkWritePiece, [&](uint64_t offset, std::string_view piece) {
            return file->WriteAt(at + offset, piece.data(), piece.size());
          })) {
        LOG_ERRORF("写入文件出错:%s", err.message().c_str());
        if (Error cut = file->Truncate(at)) {
          // The next open cuts it back; until then the file stays closed.
          LOG_ERROR(cut.message());
          link.partialFiles.Close(md5);
        }
        return REST_DATAERR;
      }
      entry->FUploadedLen += req.FDataLen;
      entry->FDigest->Extend(*file, entry->FUploadedLen);
      break;
    }
  }
  *offset = entry->FUploadedLen;
  if (entry->FUploadedLen != entry->FTSize) return REST_SUCCESS;
  *offset = 0;
  return CompleteUpload(link, *entry, dev);
}

int64_t FileMessage(HttpService& link, const FileUploadData& req, HttpServiceAuth& dev, UploadStepOutput* out)
    REQUIRES(link.clientInfosLock) {
  if (req.Method == "upload_finish") return REST_UPLOADFINISH;
  if (req.Method != "upload_data") return REST_METHODERR;
  return TakeChunk(link, req, dev, &out->offset);
}

}  // namespace

void HttpService::UploadFile(ResponseWriter& w, const Request& r) {
  ServeUploadRoute<FileUploadData>(*this, w, r, {"UploadFile REST_SVRUUIDERR:", "UploadFile REST_AUTHCODEERR:"},
                                   &FileMessage);
}

}  // namespace restapi
