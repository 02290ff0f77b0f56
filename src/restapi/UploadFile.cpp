// "/file": the content of an announced file, one base64 chunk per request.
// A chunk is written only at the end of what was received, and only when it
// stays within the announced size and decodes to exactly the length it
// declares; the last one completes the upload (UploadComplete.cpp).
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "restapi/HttpService.h"
#include "restapi/UploadPaths.h"
#include "restapi/UploadSteps.h"
#include "restapi/restapi.h"
#include "util/base64.h"

namespace restapi {

namespace {

// How much of a decoded chunk is held at once on its way to the file.
constexpr size_t kChunkWritePiece = 256 * 1024;

// One "upload_data" chunk; returns the result code and sets the offset of
// the answer.
int64_t TakeChunk(HttpService& link, const FileUploadData& req, const std::string& md5, HttpServiceAuth& dev,
                  int64_t* offset) REQUIRES(link.clientInfosLock) {
  UploadFileInfo* entry = nullptr;
  if (!link.HasExistUploadFileInfo(md5, &entry)) {
    LOG_ERRORF("接收到文件数据，但是文件信息不存在!!!,文件md5:%s", vlog::Quote(md5).c_str());
    return REST_DATAERR;
  }
  LOG_FINESTF("数据件大小:%lld,已经接收数据:%lld,偏移:%lld,数据长度:%lld, 原始CRC32:%lld",
              static_cast<long long>(entry->FTSize), static_cast<long long>(entry->FUploadedLen),
              static_cast<long long>(req.FOffset), static_cast<long long>(req.FDataLen),
              static_cast<long long>(req.FCrc32));
  const ChunkVerdict verdict = JudgeChunk(entry->FTSize, entry->FUploadedLen, req.FOffset, req.FDataLen);
  if (verdict == ChunkVerdict::kBadLength) return REST_DATAERR;
  if (verdict == ChunkVerdict::kPastSize) {
    LOG_ERRORF("chunk beyond the announced size %lld: offset %lld, length %lld, md5:%s",
               static_cast<long long>(entry->FTSize), static_cast<long long>(req.FOffset),
               static_cast<long long>(req.FDataLen), vlog::Quote(md5).c_str());
    return REST_DATAERR;
  }

  platform::fs::File* file = nullptr;
  if (!entry->FPlaced) {
    if (!entry->FStarted) {
      // After a new login the device has no month folder until it announces
      // again; the file would otherwise land outside the upload folder.
      if (dev.UploadCurPath.empty()) {
        LOG_ERRORF("no month folder for this device since its login; the file must be announced again:%s",
                   vlog::Quote(md5).c_str());
        return REST_DATAERR;
      }
      entry->FFileSavePath = dev.UploadCurPath + entry->FName;
      LOG_DEBUGF("FFileSavePath:%s,%s", vlog::Quote(entry->FAddDate).c_str(),
                 vlog::Quote(entry->FFileSavePath).c_str());
    }
    const int64_t before = entry->FUploadedLen;
    if (Error err = link.partialFiles.Open(md5, entry->FPartialPath, &entry->FUploadedLen, &file)) {
      LOG_ERRORF("创建文件出错:%s", err.message().c_str());
      return REST_CREATEFILEERR;
    }
    entry->FStarted = true;
    if (!entry->FDigest || entry->FUploadedLen != before) {
      // The file held less than was counted: the digest starts again.
      entry->FDigest = std::make_shared<UploadDigest>(entry->FPartialPath);
      entry->FDigest->Extend(entry->FUploadedLen);
    }
  }

  if (file != nullptr && req.FOffset == entry->FUploadedLen) {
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
    entry->FDigest->Extend(entry->FUploadedLen);
  }
  *offset = entry->FUploadedLen;
  if (entry->FUploadedLen != entry->FTSize) return REST_SUCCESS;
  *offset = 0;
  return CompleteUpload(link, *entry, dev);
}

}  // namespace

void HttpService::UploadFile(ResponseWriter& w, const Request& r) {
  FileUploadData req;
  if (!DecodeRequest(r, w, &req)) return;
  FileUploadResponse res;
  const std::string md5 = UpperAscii(req.FMd5);
  if (req.SvrUUID != ServerIdentifier()) {
    LOG_ERRORF("UploadFile REST_SVRUUIDERR:%s", vlog::Quote(req.SvrUUID).c_str());
    res.Result = REST_SVRUUIDERR;
    w.WriteJson(res.ToJson());
    return;
  }
  {
    platform::WriterLock lock(clientInfosLock);
    HttpServiceAuth* dev = nullptr;
    if (!HasExistLocalAuthInfo(req.AuthCode, &dev)) {
      LOG_ERROR("UploadFile REST_AUTHCODEERR:");
      res.Result = REST_AUTHCODEERR;
    } else if (req.Method == "upload_finish") {
      res.Result = REST_UPLOADFINISH;
    } else if (req.Method != "upload_data") {
      res.Result = REST_METHODERR;
    } else {
      res.Result = TakeChunk(*this, req, md5, *dev, &res.FOffset);
    }
  }
  w.WriteJson(res.ToJson());
}

}  // namespace restapi
