// The phone page's files (HTML, CSS, JavaScript modules, the hashing Worker,
// icons), built into the executable from src/phonepage/assets by
// cmake/embed_assets.cmake: nothing is read from the disk at run time.
#pragma once

#include <cstddef>
#include <string_view>

namespace phonepage {

struct Asset {
  const char* name;           // the file's name, as the page asks for it
  const unsigned char* data;  // its bytes (followed by one 0 byte)
  size_t size;
  const char* digest;  // SHA-256 of the bytes, hexadecimal: the ETag's base
};

// The built-in files (generated).
extern const Asset kAssets[];
extern const size_t kAssetCount;

// The file called `name`, or null.
const Asset* FindAsset(std::string_view name);

}  // namespace phonepage
