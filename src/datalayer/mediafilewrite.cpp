// Adding and changing media files. InsertFileInfo writes the media row, its
// empty detail, the detail link and (unless the label is -1) the label link in
// one transaction; the other three are single statements outside one. None of
// them touches a cache, so DBLock is not taken. The changes of rows are noted
// for a running import (rowchanges.h); a new row needs no note.
#include <cstdio>

#include "datalayer/database.h"
#include "datalayer/statements.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"

namespace datalayer {

Error VelmoraDB::InsertFileInfo(const MediaFileRecord& f, int64_t* fileId) {
  *fileId = 0;
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    const char* op = "InsertFileInfo";
    std::unique_ptr<sql::Tx> tx;
    Error err = beginTransaction(op, v.db(), &tx);
    if (err) return err;

    sql::ExecResult media;
    err =
        execStmt(op, *tx,
                 "INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, FileSource, ImportTime, "
                 "CreateTime, ModifyTime, FileState, FileSize, FileMD5, FilePath, Isinvalid, Lat, "
                 "Long, CrtlLevel, ThumbnailPath, Sketch, FileDetail) VALUES "
                 "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                 {f.FileTypeId, f.RootPathId, f.FileName, ToInt(f.FileSource), LocalTimeText(),
                  f.CreateTime, f.ModifyTime, 0, f.FileSize, f.FileMD5, f.FilePath, f.IsInvalid,
                  f.Lat, f.Long, 0, f.ThumbnailPath, "", ""},
                 &media);
    sql::ExecResult detail;
    if (!err) {
      std::string now = LocalTimeDigits();
      err = execStmt("InsertFileInfo,insert FileDetail", *tx,
                     "INSERT INTO FileDetail(FileId,CreateTime, ModifyTime, Title, Sketch, FileDetail) "
                     "VALUES (?,?,?,?,?,?)",
                     {media.last_insert_id, now, now, "", "", ""}, &detail);
    }
    if (!err) {
      err = execStmt("InsertFileInfo,insert File2FileDetail", *tx,
                     "INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)",
                     {media.last_insert_id, detail.last_insert_id});
    }
    if (!err && f.LabelId != -1) {
      err = execStmt("InsertFileInfo,insert File2Label", *tx,
                     "INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) VALUES (?,?,?)",
                     {f.LabelId, media.last_insert_id, detail.last_insert_id});
    }
    finishTransaction(op, tx.get(), &err);
    if (err) return err;
    *fileId = media.last_insert_id;
    refreshWords({*fileId});
    return Error();
  });
}

Error VelmoraDB::UpdateFileInfo(const MovedMediaFile& f) {
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    Error err = execStmt(
        "UpdateFileInfo", v.db(),
        "UPDATE MediaFile SET FileState=?, RootPathId=?, FileName=?, ModifyTime=?, "
        "FilePath=?, ThumbnailPath=? WHERE FileMD5=?",
        {1, f.RootPathId, f.FileName, f.ModifyTime, f.FilePath, f.ThumbnailPath, f.FileMD5});
    changes_.NoteDigest(f.FileMD5);
    if (!err) refreshWordsOfMd5(f.FileMD5);
    return err;
  });
}

Error VelmoraDB::UpdateFileInfoCreateTime(const std::string& createTime,
                                          const std::string& fileMd5) {
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    std::printf("UpdateFileInfoCreateTime: %s %s\n", vlog::Quote(createTime).c_str(), vlog::Quote(fileMd5).c_str());
    std::fflush(stdout);
    Error err = execStmt("UpdateFileInfoCreateTime", v.db(),
                         "UPDATE MediaFile SET CreateTime=? WHERE FileMD5=?", {createTime, fileMd5});
    changes_.NoteDigest(fileMd5);
    if (!err) refreshWordsOfMd5(fileMd5);
    return err;
  });
}

Error VelmoraDB::MendFileInfo(const MediaFileMend& m, MediaFileMended* out) {
  *out = MediaFileMended();
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    const char* op = "MendFileInfo";
    std::unique_ptr<sql::Tx> tx;
    Error err = beginTransaction(op, v.db(), &tx);
    if (err) return err;
    // Each change names in its condition the value it replaces, so one made
    // by a client since the file was read is never overwritten.
    sql::ExecResult date, place;
    if (!m.CreateTime.empty()) {
      err = execStmt(op, *tx, "UPDATE MediaFile SET CreateTime=? WHERE FileId=? AND CreateTime=?",
                     {m.CreateTime, m.FileId, m.DatedBy}, &date);
    }
    if (!err && m.SetPlace) {
      err = execStmt(op, *tx, "UPDATE MediaFile SET Isinvalid=?, Lat=?, Long=? WHERE FileId=? AND Lat=0 AND Long=0",
                     {m.IsInvalid, m.Lat, m.Long, m.FileId}, &place);
    }
    finishTransaction(op, tx.get(), &err);
    changes_.NoteFiles({m.FileId});
    if (err) return err;
    out->DateMended = date.rows_affected > 0;
    out->PlaceAdded = place.rows_affected > 0;
    if (out->DateMended) refreshWords({m.FileId});
    return Error();
  });
}

Error VelmoraDB::SetFileInfoState(int64_t fileId, int64_t /*fileDetailId*/, int64_t state) {
  return whenOpen<SqlView>([&](const SqlView& v) -> Error {
    std::unique_ptr<sql::Stmt> stmt;
    Error err = v.db().Prepare("UPDATE MediaFile SET FileState=? WHERE FileId=?", &stmt);
    if (!err) err = stmt->Exec({state, fileId});
    changes_.NoteFiles({fileId});
    // Both a failed prepare and a failed run are logged under one text.
    if (err) return logFailure("setFileInfoState", ",Prepare:", err);
    refreshWords({fileId});
    return Error();
  });
}

}  // namespace datalayer
