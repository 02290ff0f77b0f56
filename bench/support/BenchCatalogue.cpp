/*
 * Fills a catalogue that already exists with made-up rows, all in one write transaction. The
 * connection and its transaction are opened together; the root path row goes in first, then each
 * pass of a loop adds a media file, its detail and the link joining the two, passing on the ids
 * the inserts return. Each database step goes through Check, which ends the process on an error,
 * so the commit at the end is reached only with all rows in.
 */
#include "support/BenchCatalogue.h"

#include <cstdio>
#include <memory>

#include "platform/sql/DB.h"
#include "support/BenchUtil.h"

namespace benchutil {

std::unique_ptr<sql::Tx> BeginFill(const std::string& path, const char* key, std::unique_ptr<sql::DB>* db) {
  sql::ConnOptions opts;
  opts.path = path;
  opts.passphrase = key;
  Check(sql::DB::Open(opts, db), "open");
  std::unique_ptr<sql::Tx> tx;
  Check((*db)->Begin(true, &tx), "begin");
  return tx;
}

void PopulateFiles(const std::string& path, const char* key, int files) {
  std::unique_ptr<sql::DB> db;
  // db is declared before tx, so on return the transaction is destroyed before the connection it
  // runs on.
  std::unique_ptr<sql::Tx> tx = BeginFill(path, key, &db);
  std::unique_ptr<sql::Stmt> root;
  Check(tx->Prepare("INSERT INTO FileLoadPath(FileLoadPathId, ImportTime, FileRPID, RFilePath, RThumbnailPath, "
                    "FilePath, ThumbnailPath) VALUES (1, '2020-01-01 00:00:00', 0, '/srv/photos', "
                    "'/srv/VelmoraThumb/', '', '')",
                    &root),
        "prepare");
  Check(root->Exec({}), "root");
  root.reset();
  std::unique_ptr<sql::Stmt> file, detail, link;
  Check(tx->Prepare("INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, FileSource, ImportTime, CreateTime, "
                    "ModifyTime, FileState, FileSize, FileMD5, FilePath, Isinvalid, Lat, Long, CrtlLevel, "
                    "ThumbnailPath, Sketch, FileDetail) VALUES (2,1,?,0,?,?,?,0,?,?,?,0,?,?,0,?,'','')",
                    &file),
        "prepare");
  Check(tx->Prepare("INSERT INTO FileDetail(FileId, CreateTime, ModifyTime, Title, Sketch, FileDetail) VALUES "
                    "(?, '20200101000000', '20200101000000', '', '', '')",
                    &detail),
        "prepare");
  Check(tx->Prepare("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", &link), "prepare");
  for (int i = 0; i < files; ++i) {
    char when[32], md5[40], name[64], rel[96], thumb[96];
    // The remainders keep every field within a valid date, days stopping at 28 to suit February.
    // File 61 gets 2016-02-06 13:01:01, and the paths below repeat its year and month as 2016/02.
    std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", 2015 + i % 5, 1 + i % 12, 1 + i % 28,
                  i % 24, i % 60, (i / 60) % 60);
    std::snprintf(md5, sizeof md5, "%032X", i);
    std::snprintf(name, sizeof name, "IMG_%06d.jpg", i);
    std::snprintf(rel, sizeof rel, "/%04d/%02d/IMG_%06d.jpg", 2015 + i % 5, 1 + i % 12, i);
    std::snprintf(thumb, sizeof thumb, "%04d/%02d/%s.png", 2015 + i % 5, 1 + i % 12, md5);
    sql::ExecResult res;
    Check(file->Exec({std::string(name), std::string("2020-01-01 00:00:00"), std::string(when), std::string(when),
                      int64_t{3000000} + i, std::string(md5), std::string(rel), int64_t{31230400},
                      int64_t{121473700}, std::string(thumb)},
                     &res),
          "file");
    // Copied now because the detail insert overwrites res, while the link row needs both ids.
    const int64_t fileId = res.last_insert_id;
    Check(detail->Exec({fileId}, &res), "detail");
    Check(link->Exec({fileId, res.last_insert_id}), "link");
  }
  file.reset();
  detail.reset();
  link.reset();
  Check(tx->Commit(), "commit");
}

}  // namespace benchutil
