#include "restapi/UploadDigest.h"

#include <system_error>
#include <vector>

#include "platform/log/Log.h"

namespace restapi {

UploadDigest::~UploadDigest() { wait(); }

void UploadDigest::wait() {
  if (pending_.valid()) pending_.get();  // hash() catches everything
}

void UploadDigest::Extend(int64_t size) {
  wait();
  if (failed_ || size <= hashed_) return;
  if (size - hashed_ >= kBackgroundBytes) {
    try {
      pending_ = std::async(std::launch::async, [this, size] { hash(size); });
      return;
    } catch (const std::system_error&) {
      // No thread to be had: hash here.
    }
  }
  hash(size);
}

std::string UploadDigest::Finish(int64_t size) {
  wait();
  if (!failed_ && hashed_ < size) hash(size);
  if (failed_ || hashed_ != size) return "";
  failed_ = true;  // the stream is spent
  return md5_.Finish(true);
}

void UploadDigest::hash(int64_t to) {
  try {
    if (!file_.IsOpen()) {
      if (Error err = platform::fs::File::OpenForReading(path_, &file_)) {
        LOG_WARNING(err.message());
        failed_ = true;
        return;
      }
    }
    std::vector<char> buf(static_cast<size_t>(std::min<int64_t>(to - hashed_, 1 << 20)));
    while (hashed_ < to) {
      size_t got = 0;
      const size_t want = static_cast<size_t>(std::min<int64_t>(to - hashed_, static_cast<int64_t>(buf.size())));
      Error err = file_.ReadAt(static_cast<uint64_t>(hashed_), buf.data(), want, &got);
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
