// The write of a file's catalogue row once the import or an upload has
// decided what the file is: content the catalogue lacks gets a new row, and
// content it holds elsewhere has its rows moved to the file's place. Each
// caller keeps its own decision and chooses the row's values (which label,
// which times); only the write is shared.
//
// No lock of its own: the catalogue's statements take what they need.
#pragma once

#include <cstdint>

#include "datalayer/database.h"
#include "datalayer/records.h"
#include "platform/base/Error.h"

namespace datalayer {

enum class FileRowWrite {
  kInsert,  // a new row: the whole of `row`, its id in *fileId
  kMove,    // the rows holding row.FileMD5 take its place, name and ModifyTime
};

// kInsert writes `row` as InsertFileInfo does and sets *fileId. kMove writes
// RootPathId, FilePath, ThumbnailPath, FileName and ModifyTime into every row
// with row.FileMD5 (which become FileState 1), as UpdateFileInfo does; the
// other fields are not read and *fileId is left as it is.
Error WriteFileRow(VelmoraDB& db, FileRowWrite how, const MediaFileRecord& row, int64_t* fileId);

}  // namespace datalayer
