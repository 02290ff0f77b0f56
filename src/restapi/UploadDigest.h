// UploadDigest: the MD5 of an upload's partial file, computed while its
// chunks arrive so that the completion does not read the whole file again.
//
// The owner tells it how far the file's content is final (Extend); that part
// is read back from the file and hashed, a large piece on a thread of its own
// while the next chunk travels, a small one at once. Finish waits for the
// hashing and gives the digest of the file's first `size` bytes.
//
// One owner at a time (the upload entry, under clientInfosLock); at most one
// hashing thread per digest, joined before any other call touches the state.
#pragma once

#include <cstdint>
#include <future>
#include <string>

#include "platform/fs/File.h"
#include "util/md5.h"

namespace restapi {

class UploadDigest {
 public:
  explicit UploadDigest(std::string path) : path_(std::move(path)) {}
  ~UploadDigest();
  UploadDigest(const UploadDigest&) = delete;
  UploadDigest& operator=(const UploadDigest&) = delete;

  // Bytes [0, size) of the file are written and stay as they are.
  void Extend(int64_t size);
  // Upper-case MD5 of the file's first `size` bytes; the empty text when
  // they could not all be read and hashed (the caller then reads the file
  // itself).
  std::string Finish(int64_t size);

  // Ranges at least this long are hashed on a thread of their own.
  static constexpr int64_t kBackgroundBytes = 1 << 20;

 private:
  void wait();
  // Reads and hashes [hashed_, to).
  void hash(int64_t to);

  const std::string path_;
  std::future<void> pending_;  // the hashing thread, if any
  platform::fs::File file_;    // opened for reading on first use
  util::Md5Stream md5_;
  int64_t hashed_ = 0;
  bool failed_ = false;
};

}  // namespace restapi
