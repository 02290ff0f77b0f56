// Why the catalogue could not be opened, in the words the service prints in
// place of its ready line ("not ready: <catalogue> cannot be opened:
// <reason>; <fix>"), the same words that vlctl and the gallery show.
//
// Facts (GatherOpenFacts reads them after a failed opening) -> the text
// (NotReadyText, a pure choice). SQLCipher cannot tell a wrong key from a
// damaged file, so that reason names both.
#pragma once

#include <string>

#include "platform/base/Error.h"

namespace datalayer {

struct CatalogueOpenFacts {
  std::string path;      // the catalogue file
  std::string key_path;  // its key file
  bool catalogue_exists = false;
  bool refused = false;  // its first bytes are no encrypted catalogue's
  enum class Key { kMissing, kGood, kBad } key = Key::kMissing;
  std::string key_error;     // kBad: what reading the key file said
  std::string open_error;    // what the opening returned
  bool key_does_not_open = false;  // the engine said "not a database" on the first query
};

// The whole "not ready: ..." text.
std::string NotReadyText(const CatalogueOpenFacts& facts);

// The facts after opening `path` with the key file below `keyBase` failed with `err`.
CatalogueOpenFacts GatherOpenFacts(const std::string& path, const std::string& keyBase, const Error& err);

}  // namespace datalayer
