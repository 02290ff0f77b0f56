/*
 * Turns the caller's choice of insert or move into one database call and returns that call's Error
 * unchanged.
 */
#include "datalayer/filerowwrite.h"

namespace datalayer {

Error WriteFileRow(VelmoraDB& db, FileRowWrite how, const MediaFileRecord& row, int64_t* fileId) {
  if (how == FileRowWrite::kInsert) return db.InsertFileInfo(row, fileId);
  // Every value but kInsert reaches this update, so a new enumerator needs its own branch above.
  return db.UpdateFileInfo({.RootPathId = row.RootPathId,
                            .FilePath = row.FilePath,
                            .ThumbnailPath = row.ThumbnailPath,
                            .FileName = row.FileName,
                            .ModifyTime = row.ModifyTime,
                            .FileMD5 = row.FileMD5});
}

}  // namespace datalayer
