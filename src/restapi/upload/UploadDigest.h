// UploadDigest: the MD5 of an upload's partial file, computed while its
// chunks arrive so that the completion does not read the whole file again.
//
// The owner tells it how far the file's content is final (Extend) and hands
// it the partial file's open descriptor; that part is read back through the
// descriptor and hashed, a large piece aside on the digest threads while the
// next chunk travels, a small one at once. The digest threads are a fixed
// pool of kThreads, shared by every upload and started on first use; pieces
// wait there in the order they came. The digest opens nothing itself, so an
// upload holds at most the one descriptor of its open partial file. Wait
// returns once no hashing of this digest runs or waits: a piece still
// waiting for a thread is taken back and hashed on the caller's thread, so
// a caller (one holding the link's lock, say) never waits behind other
// uploads' pieces. The file may then be closed. Finish waits and gives the
// digest of the file's first `size` bytes.
//
// The state outlives the descriptor: after the file was closed and opened
// again, hashing goes on from where it stopped.
//
// One owner at a time (the upload entry, under clientInfosLock); at most one
// piece per digest aside, settled before any other call touches the state.
#pragma once

#include <cstdint>
#include <string>

#include "platform/fs/File.h"
#include "util/md5.h"

namespace restapi {

class UploadDigest {
 public:
  UploadDigest() = default;
  ~UploadDigest();
  UploadDigest(const UploadDigest&) = delete;
  UploadDigest& operator=(const UploadDigest&) = delete;

  // Bytes [0, size) of `file` are written and stay as they are. `file` must
  // stay open until Wait (or the next call) returns.
  void Extend(const platform::fs::File& file, int64_t size);
  // Upper-case MD5 of the first `size` bytes of `file`; the empty text when
  // they could not all be read and hashed (the caller then reads the file
  // itself).
  std::string Finish(const platform::fs::File& file, int64_t size);
  // Returns once no hashing runs.
  void Wait();

  // Ranges at least this long are hashed aside, on the digest threads.
  static constexpr int64_t kBackgroundBytes = 1 << 20;
  // The digest threads: at most this many hash at once, however many
  // uploads there are.
  static constexpr int kThreads = 4;

 private:
  // Reads and hashes [hashed_, to) of `file`.
  void hash(const platform::fs::File& file, int64_t to);

  bool pending_ = false;  // a piece is aside (waiting or hashing)
  util::Md5Stream md5_;
  int64_t hashed_ = 0;
  bool failed_ = false;
};

}  // namespace restapi
