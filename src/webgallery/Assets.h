// The page's files (HTML, CSS, JavaScript modules, icons), built into the
// executable from src/webgallery/assets by cmake/embed_assets.cmake: nothing
// is read from the disk or fetched at run time.
#pragma once

#include <cstddef>
#include <string_view>

#include "webstatic/StaticFiles.h"

namespace webgallery {

using webstatic::Asset;

// The built-in files (generated).
extern const Asset kAssets[];
extern const size_t kAssetCount;

// The file called `name`, or null.
inline const Asset* FindAsset(std::string_view name) { return webstatic::FindAsset(kAssets, kAssetCount, name); }

}  // namespace webgallery
