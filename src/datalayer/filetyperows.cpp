/*
 * Holds the fixed table of file kinds and brings an existing catalogue's FileType table up to date
 * with it. AddMissingFileTypes reads the ids and extensions in use, picks the flagged table rows
 * whose extension is absent, and inserts them. The check runs first without a transaction, then
 * again inside a write transaction, and only the second result decides what is inserted. The
 * caller's list is filled after the commit.
 */
#include "datalayer/filetyperows.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <set>

#include "platform/sql/Stmt.h"
#include "platform/sql/Tx.h"

namespace datalayer {

// Built on the first call and kept for the life of the program, so the row pointers that
// AddMissingFileTypes collects stay valid.
const std::vector<FileTypeRow>& CatalogueFileTypes() {
  static const std::vector<FileTypeRow> rows = {
      {2, 1, 1, 1, "JPEG image", "jpg", false},
      {3, 1, 1, 1, "JPEG image", "jpeg", false},
      {4, 1, 1, 1, "PNG image", "png", false},
      {5, 1, 1, 1, "Bitmap image", "bmp", false},
      {6, 1, 1, 1, "GIF image", "gif", false},
      {7, 1, 1, 1, "TIFF image", "tif", false},
      {8, 1, 1, 1, "TIFF image", "tiff", false},
      {9, 1, 1, 1, "WebP image", "webp", false},
      {10, 1, 1, 1, "HEIF image", "heic", false},
      {11, 1, 1, 1, "HEIF image", "heif", true},
      {12, 1, 1, 1, "HEIF image", "hif", true},
      {13, 1, 1, 1, "AVIF image", "avif", true},
      {20, 1, 2, 1, "Raw photo (DNG)", "dng", false},
      {21, 1, 2, 1, "Raw photo (Canon)", "cr2", false},
      {22, 1, 2, 1, "Raw photo (Nikon)", "nef", false},
      {23, 1, 2, 1, "Raw photo (Sony)", "arw", false},
      {24, 1, 2, 1, "Raw photo (Olympus)", "orf", false},
      {25, 1, 2, 1, "Raw photo (Panasonic)", "rw2", false},
      {26, 1, 2, 1, "Raw photo (Fujifilm)", "raf", false},
      {27, 1, 2, 1, "Raw photo (Canon CR3)", "cr3", true},
      {101, 2, 3, 1, "AVI video", "avi", false},
      {102, 2, 3, 1, "Matroska video", "mkv", false},
      {103, 2, 3, 1, "MPEG-4 video", "m4v", false},
      {104, 2, 3, 1, "3GPP video", "3gp", false},
      {105, 2, 3, 1, "Windows Media video", "wmv", false},
      {106, 2, 3, 1, "AVCHD video", "mts", false},
      {107, 2, 3, 1, "QuickTime video", "mov", false},
      {108, 2, 3, 1, "WebM video", "webm", true},
      {109, 2, 3, 1, "AVCHD video", "m2ts", true},
      {113, 2, 3, 1, "MPEG-4 video", "mp4", false},
      {201, 4, 4, 0, "MP3 audio", "mp3", false},
      {202, 4, 4, 0, "MPEG-4 audio", "m4a", false},
      {203, 4, 4, 0, "WAVE audio", "wav", false},
      {204, 4, 4, 0, "FLAC audio", "flac", false},
      {205, 4, 4, 0, "AAC audio", "aac", false},
      {206, 4, 4, 0, "Ogg audio", "ogg", false},
      {207, 4, 4, 0, "Windows Media audio", "wma", false},
  };
  return rows;
}

Error AddMissingFileTypes(sql::DB& db, std::vector<std::string>* added) {
  added->clear();
  // A look first, outside a transaction: a catalogue that has every kind is
  // never written to.
  std::set<int64_t> ids;
  std::set<std::string> exts;
  // Takes a Querier so that one reader serves both the plain connection and the transaction.
  // Clearing the sets first makes the second read replace the first one's result.
  auto read = [&](sql::Querier& q) -> Error {
    ids.clear();
    exts.clear();
    std::unique_ptr<sql::Stmt> stmt;
    if (Error err = q.Prepare("SELECT FileTypeId, FileExName FROM FileType", &stmt)) return err;
    if (Error err = stmt->Query({})) return err;
    while (stmt->Next()) {
      ids.insert(stmt->Int(0));
      exts.insert(stmt->Text(1));  // as GetFileType compares them: exactly
    }
    return stmt->err();
  };
  // Works from what the last read left in `exts`. A row without the `added` flag is passed over
  // even when its extension is absent, so a "jpg" row that is gone stays gone.
  auto missing = [&] {
    std::vector<const FileTypeRow*> out;
    for (const FileTypeRow& r : CatalogueFileTypes()) {
      if (r.added && exts.count(r.ext) == 0) out.push_back(&r);
    }
    return out;
  };
  if (Error err = read(db)) return err;
  if (missing().empty()) return Error();

  std::unique_ptr<sql::Tx> tx;
  if (Error err = db.Begin(/*immediate=*/true, &tx)) return err;
  Error err = read(*tx);  // again, inside: another writer may have come first
  std::vector<std::string> names;
  if (!err) {
    // The set is sorted, so its last element is the highest id in use: with 207 and 500 taken,
    // `next` starts at 501.
    int64_t next = ids.empty() ? 1 : *ids.rbegin() + 1;
    std::unique_ptr<sql::Stmt> insert;  // gone before the transaction ends
    for (const FileTypeRow* r : missing()) {
      int64_t id = r->id;
      if (ids.count(id) != 0) id = next++;
      // The RPC records carry the id in 32 bits.
      if (id > std::numeric_limits<int32_t>::max()) {
        err = Error("no free file type id is left");
        break;
      }
      if (!insert) {
        err = tx->Prepare(
            "INSERT INTO FileType(FileTypeId, FileAttr, FileType, FileThumb, FileChangeType, ChangedExtName, "
            "FileTypeName, FileExName, FileTypeDetail) VALUES (?,?,?,?,0,'',?,?,'')",
            &insert);
        if (err) break;
      }
      err = insert->Exec({id, r->attr, r->kind, r->thumb, r->name, r->ext});
      if (err) break;
      // Ids given out in this loop count as taken too. If 12 is the highest id and belongs to
      // another extension, "hif" gets 13, and "avif", whose own id is 13, then gets 14.
      ids.insert(id);
      names.push_back(r->ext);
    }
  }
  // A failed second read ends here as well as a failed insert; `added` is still empty.
  if (err) {
    tx->Rollback();
    return err;
  }
  if (Error commit = tx->Commit()) return commit;
  *added = std::move(names);
  return Error();
}

}  // namespace datalayer
