// Helpers for the media-file, detail, login and upload-mark tests: seeding
// rows with a distinct value in every column, sample records, the operations
// as short calls for tables of cases, printing records field by field and
// comparing whole-catalogue snapshots row by row.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datalayer/database.h"
#include "datalayer/records.h"
#include "support/CatalogueFixture.h"

namespace mediatest {

// Every field with its name, so a mismatch shows which one differs.
inline std::string Describe(const datalayer::FileInfo& f) {
  std::ostringstream o;
  o << "FileId=" << f.FileId << " FileTypeId=" << f.FileTypeId << " FileAttr=" << datalayer::ToInt(f.FileAttr)
    << " FileType=" << datalayer::ToInt(f.FileType) << " FileDetailId=" << f.FileDetailId
    << " FileLabelId=" << f.FileLabelId << " RootPathId=" << f.RootPathId
    << " FileLabelCount=" << f.FileLabelCount << " FileName=" << f.FileName
    << " FileSource=" << datalayer::ToInt(f.FileSource) << " ImportTime=" << f.ImportTime
    << " CreateTime=" << f.CreateTime << " ModifyTime=" << f.ModifyTime
    << " FileState=" << f.FileState << " FileSize=" << f.FileSize << " FileMD5=" << f.FileMD5
    << " FilePath=" << f.FilePath << " IsInvalid=" << f.IsInvalid << " Lat=" << f.Lat
    << " Long=" << f.Long << " CrtlLevel=" << f.CrtlLevel << " ThumbnailPath=" << f.ThumbnailPath
    << " Title=" << f.Title << " Sketch=" << f.Sketch << " FileDetail=" << f.FileDetail;
  return o.str();
}

// A media row whose every column differs from the others and from its
// neighbours' (`n` spreads the numbers), with its stored relative paths.
struct SeedFile {
  int64_t n = 1;
  int64_t typeId = 2;
  int64_t rootId = 1;
  std::string createTime = "2021-03-04 05:06:07";
  int64_t state = 0;
  std::string md5;       // default: derived from n
  std::string path;      // default: "/sub/f<n>.jpg"
  std::string thumb;     // default: "/sub/<md5>.png"
};

// The FileInfo a reader should build from the row SeedFile writes, before
// paths are joined and before detail / type fields are filled.
inline datalayer::FileInfo Expected(const SeedFile& s, int64_t fileId) {
  datalayer::FileInfo f;
  f.FileId = fileId;
  f.FileTypeId = s.typeId;
  f.RootPathId = s.rootId;
  f.FileName = "f" + std::to_string(s.n) + ".jpg";
  f.FileSource = datalayer::FileSource::kPhone;
  f.ImportTime = "2020-01-0" + std::to_string(s.n % 9 + 1) + " 10:00:00";
  f.CreateTime = s.createTime;
  f.ModifyTime = "2019-02-0" + std::to_string(s.n % 9 + 1) + " 11:00:00";
  f.FileState = s.state;
  f.FileSize = 5000000000LL + s.n;  // above 32 bits
  f.FileMD5 = s.md5.empty() ? "D41D8CD98F00B204E9800998ECF8427" + std::to_string(s.n % 10) : s.md5;
  f.FilePath = s.path.empty() ? "/sub/f" + std::to_string(s.n) + ".jpg" : s.path;
  f.IsInvalid = 10 + s.n;
  f.Lat = 39000000 + s.n;
  f.Long = -116000000 - s.n;
  f.CrtlLevel = 20 + s.n;
  f.ThumbnailPath = s.thumb.empty() ? "/sub/" + f.FileMD5 + ".png" : s.thumb;
  f.Sketch = "row-sketch-" + std::to_string(s.n);
  f.FileDetail = "row-detail-" + std::to_string(s.n);
  return f;
}

// Inserts the MediaFile row of `s` (no detail) and returns its FileId.
inline int64_t InsertMedia(testutil::CatalogueFixture& fx, const SeedFile& s) {
  datalayer::FileInfo f = Expected(s, 0);
  Error err = fx.Exec(
      "INSERT INTO MediaFile(FileTypeId, RootPathId, FileName, FileSource, ImportTime, CreateTime, "
      "ModifyTime, FileState, FileSize, FileMD5, FilePath, Isinvalid, Lat, Long, CrtlLevel, "
      "ThumbnailPath, Sketch, FileDetail) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
      {f.FileTypeId, f.RootPathId, f.FileName, datalayer::ToInt(f.FileSource), f.ImportTime, f.CreateTime,
       f.ModifyTime, f.FileState, f.FileSize, f.FileMD5, f.FilePath, f.IsInvalid, f.Lat, f.Long,
       f.CrtlLevel, f.ThumbnailPath, f.Sketch, f.FileDetail});
  EXPECT_FALSE(err) << err.message();
  return fx.QueryInt("SELECT MAX(FileId) FROM MediaFile");
}

// Adds a detail row for `fileId` with texts derived from `tag`, links it to
// the file when `link`, and returns its FileDetailId.
inline int64_t AddDetail(testutil::CatalogueFixture& fx, int64_t fileId, const std::string& tag,
                         bool link = true) {
  Error err = fx.Exec(
      "INSERT INTO FileDetail(FileId, CreateTime, ModifyTime, Title, Sketch, FileDetail) "
      "VALUES (?,?,?,?,?,?)",
      {fileId, "20200101000000", "20200202000000", "title-" + tag, "sketch-" + tag,
       "detail-" + tag});
  EXPECT_FALSE(err) << err.message();
  int64_t id = fx.QueryInt("SELECT MAX(FileDetailId) FROM FileDetail");
  if (link) {
    err = fx.Exec("INSERT INTO File2FileDetail(FileId, FileDetailId) VALUES (?,?)", {fileId, id});
    EXPECT_FALSE(err) << err.message();
  }
  return id;
}

// Details (linked) of file ids that have no media row, so that detail ids run
// ahead of file ids and a swapped column shows; no sweep removes them.
inline void OffsetDetailIds(testutil::CatalogueFixture& fx, int n) {
  for (int i = 0; i < n; ++i) AddDetail(fx, 900000 + i, "spare");
}

inline void AddRootRow(testutil::CatalogueFixture& fx, const std::string& root,
                       const std::string& thumb) {
  Error err = fx.Exec(
      "INSERT INTO FileLoadPath(ImportTime, FileRPID, RFilePath, RThumbnailPath, FilePath, "
      "ThumbnailPath) VALUES ('2020-01-01 00:00:00', 0, ?, ?, '', '')",
      {root, thumb});
  EXPECT_FALSE(err) << err.message();
}

inline void LinkLabel(testutil::CatalogueFixture& fx, int64_t label, int64_t fileId,
                      int64_t detailId) {
  Error err = fx.Exec("INSERT INTO File2Label(FileLabelId, FileId, FileDetailId) VALUES (?,?,?)",
                      {label, fileId, detailId});
  EXPECT_FALSE(err) << err.message();
}

// A photo's record with plain values: "x.jpg" (FileTypeId 2) at "/x.jpg" under
// root path 1, thumbnail "/x.png", one byte, no label, no times, no location.
// Callers change what their case needs.
inline datalayer::MediaFileRecord SampleRecord(const std::string& md5) {
  datalayer::MediaFileRecord r;
  r.FileTypeId = 2;
  r.RootPathId = 1;
  r.FilePath = "/x.jpg";
  r.ThumbnailPath = "/x.png";
  r.FileName = "x.jpg";
  r.FileSize = 1;
  r.FileMD5 = md5;
  return r;
}

// Moves the files of `md5` to root path 1 with empty paths, name and time.
inline datalayer::MovedMediaFile EmptyMove(const std::string& md5) {
  datalayer::MovedMediaFile m;
  m.RootPathId = 1;
  m.FileMD5 = md5;
  return m;
}

// The variables the media-file, detail, login and upload-mark operations
// fill, and one short call for each operation that takes more than ids and
// those variables, so that tables of operations spell each call once.
struct MediaCalls {
  explicit MediaCalls(datalayer::VelmoraDB& catalogue) : db(catalogue) {}

  datalayer::VelmoraDB& db;
  datalayer::FileInfo f;
  std::vector<datalayer::FileInfo> files;
  datalayer::FileDetail d;
  std::vector<datalayer::FileDetail> details;
  std::vector<datalayer::LocalAuthInfo> logins;
  datalayer::UploadMark mark;
  bool found = false;
  int64_t n = 0, m = 0;

  // Inserts SampleRecord with a digest no seeded row has, linked to `label`
  // (-1: none); the new FileId goes to n.
  Error Insert(int64_t label) {
    datalayer::MediaFileRecord r = SampleRecord("EEEE0000000000000000000000000001");
    r.LabelId = label;
    return db.InsertFileInfo(r, &n);
  }
  // Saves an empty detail of `fileId` as `detailId` (0: a new detail); `d`
  // stays for the reads.
  Error SaveDetail(int64_t fileId, int64_t detailId) {
    datalayer::FileDetail detail;
    detail.FileId = fileId;
    detail.FileDetailId = detailId;
    return db.SaveFileOfDetail(detail, &n);
  }
  Error DeleteOne(int64_t fileId) { return db.DeleteFileInfo(fileId, 0, &f, &found); }
  Error DeleteMany(int64_t fileId) { return db.DeleteFilesInfo(fileId, 0, &files); }
  // A login of device `uuid` named "n" with auth code "c", no time, no place.
  Error Login(const std::string& uuid) {
    return db.UpdateLoginInfo({.ClientName = "n", .ClientUUID = uuid, .AuthCode = "c", .LoginTime = "",
                               .Lat = 0, .Long = 0});
  }
  // Upload marks of device `uuid` on label 1 with empty texts.
  Error UpdateMark(const std::string& uuid) { return db.UpdateLastUploadFileTimestamp(EmptyMark(uuid)); }
  Error SaveMark(const std::string& uuid) { return db.SaveLastUploadFileTimestamp(EmptyMark(uuid)); }

 private:
  static datalayer::UploadMark EmptyMark(const std::string& uuid) {
    return {.FileLableId = 1, .ClientUUID = uuid, .AlbumName = "", .LastFileTimestamp = "",
            .UploadTimestamp = ""};
  }
};

// Every row of every table (and the row-id sequences), by table.
using Rows = std::map<std::string, std::multiset<std::string>>;

inline Rows Snapshot(testutil::CatalogueFixture& fx) {
  Rows rows;
  std::istringstream in(fx.Dump());
  std::string line, table;
  while (std::getline(in, line)) {
    if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
      table = line.substr(1, line.size() - 2);
      rows[table];
    } else {
      rows[table].insert(line);
    }
  }
  return rows;
}

// Rows of `a` that `b` lacks, by table (tables without such rows left out).
inline Rows Minus(const Rows& a, const Rows& b) {
  Rows out;
  for (const auto& [table, lines] : a) {
    auto it = b.find(table);
    std::multiset<std::string> left = lines;
    if (it != b.end()) {
      for (const std::string& l : it->second) {
        auto f = left.find(l);
        if (f != left.end()) left.erase(f);
      }
    }
    if (!left.empty()) out[table] = left;
  }
  return out;
}

// The rows of `table` in `rows` that start with `prefix` (a row prints as
// its column values, each followed by '|').
inline std::multiset<std::string> RowsStarting(const Rows& rows, const std::string& table,
                                               const std::string& prefix) {
  std::multiset<std::string> out;
  auto it = rows.find(table);
  if (it == rows.end()) return out;
  for (const std::string& l : it->second) {
    if (l.rfind(prefix, 0) == 0) out.insert(l);
  }
  return out;
}

inline std::string Print(const Rows& rows) {
  std::string s;
  for (const auto& [table, lines] : rows) {
    s += "[" + table + "]\n";
    for (const std::string& l : lines) s += "  " + l + "\n";
  }
  return s;
}

}  // namespace mediatest
