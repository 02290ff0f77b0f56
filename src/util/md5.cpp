/*
 * Computes MD5 through OpenSSL's EVP interface. The three Get functions differ only in the reader
 * they hand to Digest, which pushes its chunks into an Md5Stream and asks for the hexadecimal text
 * at the end. A failure at any step is remembered and surfaces only as an empty result.
 */
#include "util/md5.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/fs/FileSystem.h"

namespace util {

namespace {

using CtxPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

std::string Hex(const unsigned char* digest, unsigned len, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned i = 0; i < len; ++i) {
    out += digits[digest[i] >> 4];
    out += digits[digest[i] & 0xF];
  }
  return out;
}

}  // namespace

// `ok` holds from a successful start until the first failure or Finish.
struct Md5Stream::Ctx {
  CtxPtr md{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
  bool ok = false;
};

Md5Stream::Md5Stream() : ctx_(std::make_unique<Ctx>()) {
  ctx_->ok = ctx_->md && EVP_DigestInit_ex(ctx_->md.get(), EVP_md5(), nullptr) == 1;
}

Md5Stream::~Md5Stream() = default;
Md5Stream::Md5Stream(Md5Stream&&) noexcept = default;
Md5Stream& Md5Stream::operator=(Md5Stream&&) noexcept = default;

void Md5Stream::Update(const char* data, size_t size) {
  // A moved-from stream has no ctx_, so the call does nothing; after one failed update later
  // chunks are ignored too.
  if (ctx_ && ctx_->ok && EVP_DigestUpdate(ctx_->md.get(), data, size) != 1) ctx_->ok = false;
}

std::string Md5Stream::Finish(bool upper) {
  if (!ctx_ || !ctx_->ok) return "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  // Cleared before finalising, so a second Finish returns empty text and a later Update cannot
  // touch the finished context.
  ctx_->ok = false;
  if (EVP_DigestFinal_ex(ctx_->md.get(), digest, &len) != 1) return "";
  return Hex(digest, len, upper);
}

namespace {

// Feeds chunks into MD5; `read` produces them. Empty text on any failure.
template <typename Reader>
std::string Digest(bool upper, Reader read) {
  Md5Stream md5;
  // A read error discards the digest of the part already fed.
  Error err = read([&](const char* data, size_t size) { md5.Update(data, size); });
  if (err) return "";
  return md5.Finish(upper);
}

}  // namespace

std::string GetFileMD5(int fd, bool upper) {
  return Digest(upper, [fd](const platform::fs::ChunkSink& sink) {
    return platform::fs::ReadOpenFileChunks(fd, sink);
  });
}

std::string GetFileMD5Str(const std::string& path) {
  return Digest(true, [&path](const platform::fs::ChunkSink& sink) {
    return platform::fs::ReadFileChunks(path, sink);
  });
}

std::string GetStrMD5(const std::string& text, bool upper) {
  return Digest(upper, [&text](const platform::fs::ChunkSink& sink) {
    sink(text.data(), text.size());
    return Error();
  });
}

}  // namespace util
