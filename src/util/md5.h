// MD5 digests as hexadecimal text: 32 digits, two per byte in byte order.
//
// Stateless; safe from any thread. The empty text stands for "no digest":
// callers never store it or compare it as one.
#pragma once

#include <string>

namespace util {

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
