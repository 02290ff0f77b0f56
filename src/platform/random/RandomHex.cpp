/*
 * Draws random bytes from OpenSSL and spells each as two digits, high half first: byte 10 gives
 * "0A".
 */
#include "platform/random/RandomHex.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <vector>

namespace platform {

Error RandomUpperHex(size_t bytes, std::string* out) {
  out->clear();
  std::vector<unsigned char> raw(bytes);
  if (bytes > 0 && RAND_bytes(raw.data(), static_cast<int>(bytes)) != 1) return Error("no random bytes");
  static const char kHex[] = "0123456789ABCDEF";
  out->reserve(2 * bytes);
  for (unsigned char b : raw) {
    out->push_back(kHex[b >> 4]);
    out->push_back(kHex[b & 0x0F]);
  }
  // Wiped through OpenSSL because a plain memset before the free could be optimised away.
  OPENSSL_cleanse(raw.data(), raw.size());
  return Error();
}

}  // namespace platform
