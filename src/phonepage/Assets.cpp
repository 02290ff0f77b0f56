/*
 * Finds a built-in file by an exact, case-sensitive scan of kAssets.
 */
#include "phonepage/Assets.h"

namespace phonepage {

const Asset* FindAsset(std::string_view name) {
  for (size_t i = 0; i < kAssetCount; ++i) {
    if (name == kAssets[i].name) return &kAssets[i];
  }
  return nullptr;
}

}  // namespace phonepage
