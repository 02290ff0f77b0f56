// MD5 digests as hexadecimal text: 32 digits, two per byte in byte order.
//
// Stateless; safe from any thread. The empty text stands for "no digest":
// callers never store it or compare it as one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace util {

// An MD5 digest fed piece by piece. Not thread-safe; movable.
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(Md5Stream&&) noexcept;
  Md5Stream& operator=(Md5Stream&&) noexcept;

  void Update(const char* data, size_t size);
  // The digest of everything fed so far; the empty text when the digest
  // failed. The stream is spent afterwards.
  std::string Finish(bool upper);

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

// Digest of the open file's whole content, read from its start whatever its
// current position; the position is left at the start. The empty text when
// the file cannot be read to its end.
std::string GetFileMD5(int fd, bool upper);

// Upper-case digest of the file at `path`, or the empty text when it cannot
// be opened or read to its end.
std::string GetFileMD5Str(const std::string& path);

// Digest of the text's bytes.
std::string GetStrMD5(const std::string& text, bool upper);

}  // namespace util
