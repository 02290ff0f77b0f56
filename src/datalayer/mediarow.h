// The reading of a media-file row into a FileInfo record, shared by the reads
// that join MediaFile with its detail: the 19 MediaFile columns in table
// order from column 0, the detail's FileDetailId at column 19.
#pragma once

#include "datalayer/records.h"
#include "platform/sql/Stmt.h"

namespace datalayer {

// The MediaFile columns, with the stored paths joined to `root` (none: left
// as stored); the row's own Sketch and FileDetail (columns 17 and 18) only
// with `ownSketch`. Every field is assigned, so a record can be refilled.
void readMediaColumns(const sql::Stmt& r, const RootPath* root, bool ownSketch, FileInfo* f);
// The detail's FileDetailId at column 19.
void readDetailColumns(const sql::Stmt& r, FileInfo* f);

}  // namespace datalayer
