// The FileType rows of a catalogue: every kind a new catalogue is made with,
// and the kinds added since the first catalogues, which a catalogue made
// before gets when it opens (AddMissingFileTypes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Error.h"
#include "platform/sql/DB.h"

namespace datalayer {

struct FileTypeRow {
  int64_t id;
  int64_t attr;   // 1 image, 2 video, 4 audio
  int64_t kind;   // thumbnail kind: 1 image, 2 raw photo, 3 video, 4 none
  int64_t thumb;  // 1 when thumbnails are made
  const char* name;
  const char* ext;
  bool added;     // not in the first catalogues: added to them when they open
};

// Every row of a new catalogue, in id order.
const std::vector<FileTypeRow>& CatalogueFileTypes();

// Adds to the catalogue `db` the added kinds whose extension no row holds
// (as GetFileType compares them: exactly), in one transaction: each takes its own id
// when no row uses it, else the next id above every row's. Rows that exist
// are never changed. `*added` names the extensions added (none when nothing
// was missing: then nothing is written). On an error nothing is added.
Error AddMissingFileTypes(sql::DB& db, std::vector<std::string>* added);

}  // namespace datalayer
