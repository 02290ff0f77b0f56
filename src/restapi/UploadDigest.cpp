/*
 * Computes a file's MD5 in step with its growth: Extend hashes the newly final bytes, on a
 * background thread when there are many, and Finish hashes the remainder and yields the digest.
 * md5_, hashed_ and failed_ have no lock, so Extend, Finish and the destructor join a running
 * thread through Wait first. Once failed_ is set, nothing more is hashed.
 */
#include "restapi/UploadDigest.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "platform/log/Log.h"

namespace restapi {

UploadDigest::~UploadDigest() { Wait(); }

void UploadDigest::Wait() {
  // get() leaves pending_ invalid, so a repeated Wait returns at once.
  if (pending_.valid()) pending_.get();  // hash() catches everything
}

void UploadDigest::Extend(const platform::fs::File& file, int64_t size) {
  Wait();
  if (failed_ || size <= hashed_) return;
  const platform::fs::File* from = &file;
  if (size - hashed_ >= kBackgroundBytes) {
    try {
      // The thread reads through the caller's File, which must stay alive and open until the next
      // Wait.
      pending_ = std::async(std::launch::async, [this, from, size] { hash(*from, size); });
      return;
    } catch (const std::system_error&) {
      // No thread to be had: hash here.
    }
  }
  hash(file, size);
}

std::string UploadDigest::Finish(const platform::fs::File& file, int64_t size) {
  Wait();
  if (!failed_ && hashed_ < size) hash(file, size);
  // hashed_ beyond size fails too: bytes already fed to md5_ cannot be taken out.
  if (failed_ || hashed_ != size) return "";
  failed_ = true;  // the stream is spent
  return md5_.Finish(true);
}

void UploadDigest::hash(const platform::fs::File& file, int64_t to) {
  try {
    if (!file.IsOpen()) {
      failed_ = true;
      return;
    }
    std::vector<char> buf(static_cast<size_t>(std::min<int64_t>(to - hashed_, 1 << 20)));
    while (hashed_ < to) {
      size_t got = 0;
      const size_t want = static_cast<size_t>(std::min<int64_t>(to - hashed_, static_cast<int64_t>(buf.size())));
      Error err = file.ReadAt(static_cast<uint64_t>(hashed_), buf.data(), want, &got);
      // No bytes before `to` means the file is shorter than promised; a merely short read goes
      // round again.
      if (err || got == 0) {
        if (err) LOG_WARNING(err.message());
        failed_ = true;
        return;
      }
      md5_.Update(buf.data(), got);
      hashed_ += static_cast<int64_t>(got);
    }
  } catch (const std::exception& e) {
    // The top of the hashing thread: nothing escapes it; the completion
    // reads the file itself instead.
    LOG_WARNINGF("upload digest: %s", e.what());
    failed_ = true;
  } catch (...) {
    LOG_WARNING("upload digest: unknown fault");
    failed_ = true;
  }
}

}  // namespace restapi
