// VelmoraDB: the one catalogue object of the process.
//
// Made empty at process start and opened once with Init; from then on the
// import, the RPC service and the device link call its operations from their
// own threads. There is no close: the file stays open for the process's life.
// A failed Init leaves the object not open for good: every operation that runs
// a statement answers the not-open error, and the cache readers answer from
// empty caches.
//
// Locking. DBLock (a reader/writer lock, not re-entrant) guards the caches:
// FileTypes, FileLabels, RootPaths, MaxLabelId and MaxLabelIdForDevice. No
// lock outside the catalogue is taken after it; it is always taken before the
// word index's locks and before any SQL connection or engine lock. The handle and the caches are reached only
// through a view (see the private part): a WriteView holds DBLock exclusively,
// a ReadView holds it shared, a SqlView (operations that touch no cache) holds
// nothing and reaches the handle alone. An operation that changes a table and
// its cache holds a WriteView from before its first statement until the cache
// change is done. Internal helpers take the view their caller holds, so they
// never lock again. Code outside the catalogue reads a cache only through the
// copying readers (GetFileTypes, GetFileRootPaths).
//
// Writers side by side. The import and the clients (RPC, gallery, phones)
// write at the same time, each change in its own short transaction: the
// import writes one file's rows per transaction and never holds one across a
// file read or a tool run (it reads a file's digest and metadata first, and
// its thumbnails are made afterwards, by the tool pool). A write waits for
// the pool's write turn (platform/sql/Pool.h), taken before BEGIN IMMEDIATE,
// so writers never deadlock on a lock upgrade and a waiting writer starts the
// moment the one ahead of it ends; its commit may then wait for readers to
// finish their statements, and a read for a commit. Bound: each of the two
// waits lasts at most the busy time-out of 5,000 ms, after which the change
// fails with "database is locked" and nothing of it is written; the import's
// transactions take milliseconds, so a client's change waits for one of them
// and never fails because of it. The file keeps its rollback journal (the
// form stored catalogues and other programs that open them rely on; see
// README): readers and a committing writer take turns rather than overlap.
//
// The word index (wordindex.h) has locks of its own, taken after DBLock and
// before the engine's: DBLock, then the index's refresh lock, then its
// entries' lock, which is never held while a statement runs. Every write
// that changes a file's name, CreateTime, FileState or detail, or adds or
// removes a file, reads the changed files' rows again for the index once
// its transaction has committed (wordsearch.cpp).
//
// Conventions for every operation that runs a statement:
//  - The not-open check is made once, in whenOpen(): when the catalogue is
//    not open nothing runs, nothing logs, results stay at their zero value.
//  - Caller values are bound as "?" parameters, never pasted into SQL text.
//  - Statements are scoped so they close on every path.
//  - Rows are read by position with the zero-value rules of sql::Stmt. A row
//    that is not found is a zero/not-found answer without error; an error met
//    while stepping through rows is the operation's error, logged like a
//    failed run (never a short or empty answer).
//  - Failures are logged at error level as "<Op>,Prepare:<engine message>" or
//    "<Op>,exec:<engine message>" (see datalayer/statements.h).
//  - A write of several statements runs in one transaction.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "datalayer/deletedpaths.h"
#include "datalayer/looks.h"
#include "datalayer/watchlist.h"
#include "datalayer/records.h"
#include "datalayer/rowchanges.h"
#include "datalayer/wordindex.h"
#include "platform/base/Error.h"
#include "platform/base/Mutex.h"
#include "platform/sql/DB.h"

namespace datalayer {

class VelmoraDB {
 public:
  VelmoraDB() = default;
  // Stops the word index's build, if it still runs, and waits for it.
  ~VelmoraDB();
  VelmoraDB(const VelmoraDB&) = delete;
  VelmoraDB& operator=(const VelmoraDB&) = delete;

  // ---- opening, caches and counters ----

  // Opens the catalogue file at `path`, adds the file types a catalogue made
  // before lacks (in one transaction; rows that exist are never changed, and
  // one that cannot take them opens as it is, with a warning), fills the
  // caches and counters, then starts building the word index on a thread of its own (it does not
  // wait for it). Called once, before other threads use the object.
  Error Init(const std::string& path);
  // Folder whose conf/catalogue.key holds the passphrase (default: the
  // executable's folder). Set before Init.
  void SetKeyBase(const std::string& dir) { keyBase_ = dir; }
  // Whether Init has succeeded. The catalogue file Init was given, and, when
  // it failed, the whole "not ready: ..." text with its fix (openreason.h);
  // both are written by Init only, before other threads exist.
  bool IsOpen() const { return isOpen_; }
  const std::string& CataloguePath() const { return initPath_; }
  const std::string& NotReady() const { return notReady_; }

  // The file type that a file name's extension selects; FileAttr 100 and the
  // error "file type not find in list" when none does. Reads the cache only.
  Error GetFileType(const std::string& name, FileTypeMatch* out);
  // A copy of the file-type cache.
  std::map<int64_t, FileType> GetFileTypes();
  // Reloads file types, labels and root paths from the file.
  Error Refesh();

  // ---- root paths ----

  bool IsRootPathExist(const std::string& root, const std::string& thumb, int64_t* id);
  Error SaveFileRootPath(const std::string& root, const std::string& thumb, int64_t* id);
  Error UpdateFileRootPath(int64_t id, const std::string& root, const std::string& thumb);
  std::vector<RootPath> GetFileRootPaths();
  Error DeleteFileRootPath(int64_t id);

  // ---- label listing and files of a label ----

  Error GetFileLabels(std::vector<FileLabel>* out);
  Error GetLabelOfFileIds(int64_t id, const std::string& name, int64_t type, std::vector<int32_t>* out);
  Error GetLabelOfFirstFileId(int64_t id, const std::string& name, int64_t type, int64_t* out);
  Error GetVirtualLabelOfFileIds(int64_t id, const std::string& name, int64_t type, int64_t parent,
                                 std::vector<int32_t>* out);
  Error GetVirtualLabelOfFirstFileId(int64_t id, const std::string& name, int64_t type,
                                     int64_t parent, int64_t* out);

  // ---- creating, finding, changing and deleting labels ----

  // Takes the next free id of its range; a full range is an error and
  // nothing is written.
  Error AddFileLabel(FileLabel label, int64_t* id);
  Error AddDeviceLabel(FileLabel label, int64_t* id);
  Error GetFileLabelByNameAndUUID(const std::string& name, const std::string& uuid, FileLabel* out);
  Error UpdateFileLabel(FileLabel label);
  // The same change, keeping the stored LabelUUID (for records that carry
  // none); an id with no stored label changes nothing.
  Error UpdateFileLabelKeepUUID(FileLabel label);
  Error DeleteFileLabel(int64_t id);
  Error GetFileLabelbyName(const std::string& name, int64_t* id);
  Error GetFileLabelbyId(int64_t id, FileLabel* out, bool* found);
  Error DeleteDeviceNameLabel(int64_t id);
  Error InsertFileLableInfo(const NewLabelRow& label);

  // ---- file-label links and date search ----

  Error GetFileOfLabels(int64_t fileId, std::vector<FileLabel>* out);
  Error GetFileOfLabelIds(int64_t fileId, std::vector<int32_t>* out);
  Error SearchFiles(const std::string& begin, const std::string& end,
                    const std::vector<int32_t>& labelIds, std::vector<int32_t>* out);
  Error IsFileRelatedLabel(int64_t detailId, int64_t labelId, bool* linked);
  Error SaveFileLabelRelate(int64_t fileId, int64_t detailId, int64_t labelId);
  Error DeleteFileLabelRelate(int64_t fileId, int64_t detailId, int64_t labelId);
  Error SaveFileLabelRelates(int64_t fileId, int64_t detailId, const std::vector<int64_t>& labelIds);

  // ======== media files, details, device logins, upload marks ========
  // (declared here, defined in their own files: mediafile*.cpp, filedetail.cpp,
  // devicelogin.cpp, uploadmark.cpp)

  // Media files (mediafile.cpp). Records carry complete paths: the cached root
  // path's folders followed by the stored relative paths; a root id that is
  // not cached leaves them relative. `found` is false, without error, when no
  // row qualifies.
  Error GetFileInfos(std::vector<FileInfo>* out);
  // The same listing, handed to `visit` row by row as the rows are stepped,
  // logging as GetFileInfos does: in GetFileInfos' order, or by ascending
  // FileId with the rows of one file (one per detail link) in the order the
  // links were made. The record is refilled for the next row: a visitor that
  // keeps it moves or copies it. `visit` runs under DBLock held shared: it
  // must not call the catalogue, block or wait for another lock. An error it
  // returns ends the listing and is returned as it is, not logged.
  enum class FileInfoOrder { kCreateTime, kFileId };
  Error ForEachFileInfo(FileInfoOrder order, const std::function<Error(FileInfo&)>& visit);
  Error GetFileInfoByFileId(int64_t fileId, FileInfo* out, bool* found);
  Error IsFileInfoExist(const std::string& fileMd5, FileInfo* out, bool* found);
  // The rows of the root path `rootPathId` that IsFileInfoExist answers for
  // their digests (rowchanges.h), in one statement. A root that is not cached
  // answers no rows. DBLock is held only while the root's folders are copied,
  // not while the rows are read.
  Error GetRootDigestRows(int64_t rootPathId, RootDigestRows* out);

  // Adding and changing media files (mediafilewrite.cpp). InsertFileInfo
  // writes the whole record; UpdateFileInfo writes the moved file's fields
  // into every row with its FileMD5 and marks them FileState 1.
  Error InsertFileInfo(const MediaFileRecord& file, int64_t* fileId);
  Error UpdateFileInfo(const MovedMediaFile& file);
  Error UpdateFileInfoCreateTime(const std::string& createTime, const std::string& fileMd5);
  // Mends the row `mend.FileId` as MediaFileMend says, in one transaction:
  // both changes are written or neither. *out tells what changed.
  Error MendFileInfo(const MediaFileMend& mend, MediaFileMended* out);
  Error SetFileInfoState(int64_t fileId, int64_t fileDetailId, int64_t state);

  // Deleting media files (mediafiledelete.cpp): one transaction each; on any
  // error nothing is deleted and no record is returned. `fileDetailId` is
  // accepted and not used.
  Error DeleteFileInfo(int64_t fileId, int64_t fileDetailId, FileInfo* out, bool* found);
  Error DeleteFilesInfo(int64_t fileId, int64_t fileDetailId, std::vector<FileInfo>* out);

  // File details (filedetail.cpp). SaveFileOfDetail writes the times and,
  // for a new detail (FileDetailId 0), the new id back into `detail`.
  Error GetFileDetails(std::vector<FileDetail>* out);
  Error GetFileOfDetailById(int64_t fileDetailId, FileDetail* out, bool* found);
  Error GetFileOfDetailbyFileId(int64_t fileId, FileDetail* out, bool* found);
  Error SaveFileOfDetail(FileDetail& detail, int64_t* fileDetailId);

  // Device logins (devicelogin.cpp). Auth codes are never logged.
  // UpdateLoginInfo adds the device's row when it has none; a device already
  // stored keeps its Id and ClientName, and AuthCode, LoginTime, Lat and Long
  // replace its stored ones.
  Error UpdateLoginInfo(const DeviceLogin& login);
  Error GetLoginInfoByDeviceUUID(const std::string& clientUUID, bool* found);
  Error GetLoginInfoByAuthCode(const std::string& authCode, bool* found);
  Error LoadLoginInfo(std::vector<LocalAuthInfo>* out);
  Error GetLocationFromLoginfo(int64_t* lat, int64_t* lng);
  Error DeleteLoginInfo(const std::string& clientUUID);

  // Upload marks (uploadmark.cpp), one row per device. The read answers the
  // device's mark (ClientUUID the identifier asked for) or, with `found`
  // false, an all-empty one. The update changes the device's row when it has
  // one and otherwise adds the mark; the save adds it.
  Error GetLastUploadFileTimestamp(const std::string& clientUUID, UploadMark* out, bool* found);
  Error UpdateLastUploadFileTimestamp(const UploadMark& mark);
  Error SaveLastUploadFileTimestamp(const UploadMark& mark);

  // Gallery reads (gallery.cpp): read-only, no cache, no lock.
  // One page of files in newest-first order, at most `q.limit` (1 to
  // kMaxPage). Files without a detail are left out, as in GetFileInfos.
  static constexpr int kMaxPage = 1000;
  Error ListFilePage(const FilePageQuery& q, std::vector<FileCard>* out);
  // How many files the listing of `q` holds over all its pages (the cursor
  // and the limit aside).
  Error CountFilePage(const FilePageQuery& q, int64_t* out);
  // Files per month of CreateTime, newest month first, recycled files
  // counted only when `recycled` (and then only they).
  Error GetMonthCounts(bool recycled, std::vector<MonthCount>* out);
  // The paired devices, latest login first, without their auth codes.
  Error ListPairedDevices(std::vector<PairedDevice>* out);

  // File sets (fileset.cpp), for this system's own clients: one statement
  // per answer, whatever the number of files. The records are those of
  // GetFileInfos (each file once, with its first detail).
  // The files of `q`.
  Error ListFileSet(const FileSetQuery& q, std::vector<FileInfo>* out);
  // The files with the ids `ids` that the catalogue holds, in id order.
  Error GetFileRecords(const std::vector<int64_t>& ids, std::vector<FileInfo>* out);
  // The files of each kind, the recycled files and their bytes.
  Error GetKindCounts(KindCounts* out);
  // The stored labels (no counts, no generated months), by id.
  Error GetLabelRows(std::vector<FileLabel>* out);
  // For each stored label with files: its files, recycled ones left out; the
  // fixed rows (every file, unlabelled, devices, the recycle bin) always.
  // (filetally.cpp)
  Error GetLabelFileCounts(std::map<int64_t, int64_t>* out);
  // The months of GetMonthCounts(false) and the counts of
  // GetLabelFileCounts but the unlabelled row's (which costs a third scan),
  // read together in one read transaction (filetally.cpp).
  Error GetFileTally(FileTally* out);
  // Links every file of `fileIds` to `labelId` (through its first detail)
  // or takes every link of it to that label off, in one transaction;
  // `changed` counts the files whose links changed.
  Error LinkFiles(const std::vector<int64_t>& fileIds, int64_t labelId, bool link, int64_t* changed);
  // Moves the files to the recycle bin (FileState 2) or restores them
  // (FileState 1), in one transaction; `changed` counts the files whose
  // state changed (a file already there is left alone).
  Error SetFilesRecycled(const std::vector<int64_t>& fileIds, bool recycled, int64_t* changed);
  // Deletes the labels `ids` with their links, in one transaction.
  Error DeleteFileLabels(const std::vector<int64_t>& ids);

  // The word index (wordsearch.cpp). A query's `text` selects the files
  // whose name, title, sketch or note holds each of its words (util/wordfold.h);
  // the listings above take it beside their other conditions. While the index
  // builds, a search waits for it for at most kWordIndexWait and is then
  // refused with the build's progress.
  static constexpr std::chrono::milliseconds kWordIndexWait{5000};
  // Whether the index is built, waiting for it at most `wait`.
  bool WaitForWordIndex(std::chrono::milliseconds wait);
  // The files indexed and the bytes their entries take.
  void WordIndexSize(int64_t* files, int64_t* bytes) { words_.Size(files, bytes); }

  // ======== end of media files, details, device logins, upload marks ========

  // The files deleted for good while an import runs (DeleteFileInfo and
  // DeleteFilesInfo note them), for the import's walk to pass over.
  DeletedPaths& Deletions() { return deletions_; }
  // The rows changed while an import runs, and the count of root-path
  // changes (rowchanges.h): every operation here that changes or deletes
  // media-file rows or changes the root paths notes them.
  RowChanges& Changes() { return changes_; }

  // The store of looks beside the catalogue file (looks.h), opened by Init
  // once the catalogue is open; not open when it cannot be made. The delete
  // operations drop the rows of the files they delete, UpdateFileRootPath
  // and DeleteFileRootPath follow the root's change.
  LookStore& Looks() { return looks_; }
  // Where Init keeps the store: looks.dat in the catalogue file's folder.
  static std::string LookStorePath(const std::string& cataloguePath);
  // The list of watched folders beside it (watchlist.h, watched.dat), opened
  // by Init with it.
  WatchStore& Watched() { return watched_; }
  static std::string WatchStorePath(const std::string& cataloguePath);

 private:
  friend class VelmoraDBTestPeer;

  // The caches, guarded by DBLock.
  struct Caches {
    std::map<int64_t, FileType> FileTypes;
    std::map<int64_t, FileLabel> FileLabels;
    std::vector<RootPath> RootPaths;
    int64_t MaxLabelId = 0;
    int64_t MaxLabelIdForDevice = 0;
  };

  // The handle alone, no lock held: for operations that touch no cache.
  class SqlView {
   public:
    explicit SqlView(VelmoraDB& db) : db_(db) {}
    sql::DB& db() const { return *db_.handle_; }

   protected:
    VelmoraDB& db_;
  };

  // The handle and read access to the caches; the holder of the view holds
  // DBLock (shared or exclusive).
  class CacheView : public SqlView {
   public:
    using SqlView::SqlView;
    const Caches& operator*() const NO_THREAD_SAFETY_ANALYSIS { return db_.caches_; }
    const Caches* operator->() const NO_THREAD_SAFETY_ANALYSIS { return &db_.caches_; }
  };

  // Holds DBLock shared for its lifetime.
  class SCOPED_CAPABILITY ReadView : public CacheView {
   public:
    explicit ReadView(VelmoraDB& db) ACQUIRE_SHARED(db.DBLock) : CacheView(db) {
      db.DBLock.LockShared();
    }
    ~ReadView() RELEASE() { db_.DBLock.UnlockShared(); }
    ReadView(const ReadView&) = delete;
    ReadView& operator=(const ReadView&) = delete;
  };

  // Holds DBLock exclusively for its lifetime; the caches may change.
  class SCOPED_CAPABILITY WriteView : public CacheView {
   public:
    explicit WriteView(VelmoraDB& db) ACQUIRE(db.DBLock) : CacheView(db) { db.DBLock.Lock(); }
    ~WriteView() RELEASE() { db_.DBLock.Unlock(); }
    WriteView(const WriteView&) = delete;
    WriteView& operator=(const WriteView&) = delete;
    Caches& operator*() const NO_THREAD_SAFETY_ANALYSIS { return db_.caches_; }
    Caches* operator->() const NO_THREAD_SAFETY_ANALYSIS { return &db_.caches_; }
  };

  static Error notOpenError();

  // The one not-open check: answers notOpenError() when the catalogue is not
  // open, else runs `body` with a View of the catalogue and answers its error.
  template <class View, class Body>
  Error whenOpen(Body&& body) EXCLUDES(DBLock) {
    if (!isOpen_) return notOpenError();
    View view(*this);
    return body(view);
  }

  Error openDataBase(const std::string& path, std::unique_ptr<sql::DB>* out);
  // Adds the kinds a catalogue made before lacks (filetyperows.h); one that
  // cannot take them is left as it is, with one warning.
  static void completeFileTypes(sql::DB& db);
  static Error loadFileType(const WriteView& v);
  static Error loadFileLabel(const WriteView& v);
  static Error loadFileRootPaths(const WriteView& v);
  static Error getMaxFileLabelId(const WriteView& v);
  static Error getMaxFileLabelIdForDeviceUpload(const WriteView& v);
  // The folders of the first cached root path with `id`, or two empty texts.
  static void getRootPathById(const Caches& c, int64_t id, std::string* root, std::string* thumb);
  // That root path itself, or none; valid while the view it came from is held.
  static const RootPath* findRootPathById(const Caches& c, int64_t id);
  static bool isRootPathExist(const Caches& c, const std::string& root, const std::string& thumb,
                              int64_t* id);
  // They read the file only; used by the listing and loader.
  static void getLabelOfFileCounts(const SqlView& v, int64_t id, int64_t type, int64_t* count,
                                   std::string* begin, std::string* end);
  static Error getLabelCounts(const SqlView& v, int64_t* n);
  static Error getFileCounts(const SqlView& v, int64_t* n);
  // The lookup by file id on `q` (a transaction's connection, or the handle).
  // Logs as GetFileInfoByFileId does.
  static Error getFileInfoByFileId(const CacheView& v, sql::Querier& q, int64_t fileId,
                                   FileInfo* out, bool* found);
  // The device-login insert; UpdateLoginInfo calls it under DBLock.
  static Error saveLoginInfo(const SqlView& v, const DeviceLogin& login, int64_t* id);

  // The word index (wordsearch.cpp). The build, on its own thread.
  void buildWords();
  // The rows of the files that `where` (on MediaFile A) selects, as the index
  // takes them: each file with its first detail.
  static Error readWordRows(sql::Querier& q, const std::string& where, const sql::Args& args,
                            std::vector<WordRow>* out);
  // The same for the files `ids`, a bounded number of ids a statement,
  // appended to `out`.
  static Error readWordRowsOfIds(sql::Querier& q, const std::vector<int64_t>& ids, std::vector<WordRow>* out);
  // After a committed write: reads the rows of the files `ids` again (those
  // whose FileMD5 is `md5`; those linked to the detail `detailId` and the
  // file `fileId`) into the index. A failed read is logged; the index then
  // drops those files until they are written again.
  void refreshWords(const std::vector<int64_t>& ids);
  void refreshWordsOfMd5(const std::string& md5);
  void refreshWordsOfDetail(int64_t detailId, int64_t fileId);
  // ListFileSet of a query with words, `where` and `args` its other
  // conditions on MediaFile A (fileset.cpp).
  Error listFileSetByWords(const FileSetQuery& q, const std::string& where, const sql::Args& args,
                           std::vector<FileInfo>* out);
  // The page and the count of a listing with words (gallery.cpp).
  Error listFilePageByWords(const FilePageQuery& q, const std::string& select, const std::string& where,
                            const sql::Args& args, std::vector<FileCard>* out);
  Error countFilePageByWords(const FilePageQuery& q, const std::string& where, const sql::Args& args,
                             int64_t* out);
  // The ids of the files whose words hold every word of `text`, by `wq`'s
  // other bounds; errors begin with "<op>: ".
  Error matchWords(const char* op, const std::string& text, WordQuery wq, std::vector<int64_t>* ids,
                   int64_t* total);

  mutable platform::SharedMutex DBLock;
  Caches caches_ GUARDED_BY(DBLock);
  // Set by Init, before other threads use the object; never changed after.
  std::unique_ptr<sql::DB> handle_;
  std::string dbPath_;
  std::atomic<bool> isOpen_{false};
  std::string keyBase_;
  std::string initPath_;
  std::string notReady_;
  // Records the latest full file listing returned: the next one reserves
  // that many. A hint only, so no lock guards it.
  std::atomic<size_t> lastFileInfosCount_{0};
  DeletedPaths deletions_;
  RowChanges changes_;
  LookStore looks_;
  WatchStore watched_;
//
  WordIndex words_;
  std::atomic<bool> stopWords_{false};
  std::thread wordsThread_;  // started by Init, joined by the destructor or at exit
  // Stops the build and waits for its thread (again: nothing to do).
  void stopWordBuild();
  // The catalogues whose builds an exit handler stops: a catalogue that is a
  // process object is destroyed after the crypto library's exit handler.
  struct WordBuildList {
    platform::Mutex mu;
    std::set<VelmoraDB*> dbs GUARDED_BY(mu);
    void Add(VelmoraDB* db) EXCLUDES(mu);
    void Remove(VelmoraDB* db) EXCLUDES(mu);
    void StopAll() EXCLUDES(mu);
  };
  static WordBuildList& WordBuilds();
};

// The current local time as "YYYY-MM-DD hh:mm:ss" and as "YYYYMMDDhhmmss".
std::string LocalTimeText();
std::string LocalTimeDigits();

}  // namespace datalayer
