#include "localfile/importrun.h"

#include <sys/stat.h>

#include <ctime>
#include <utility>

#include "datalayer/database.h"
#include "datalayer/filerowwrite.h"
#include "localfile/capture.h"
#include "localfile/libfault.h"
#include "localfile/loadpaths.h"
#include "platform/fs/BelowRoot.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "process/SvcConf.h"
#include "util/fileutil.h"
#include "util/md5.h"
#include "util/timeutil.h"

namespace localfile {

ImportRun::ImportRun(LoadRequest request, ImportSetUp setUp, LoadState* state, LoadPathHook hook,
                     std::shared_ptr<ToolPool::Batch> jobs)
    : req_(std::move(request)),
      setUp_(std::move(setUp)),
      state_(*state),
      hook_(std::move(hook)),
      looks_(setUp_.database),
      rows_(setUp_.database),
      jobs_(jobs ? std::move(jobs) : std::make_shared<ToolPool::Batch>()) {
  tools_ = setUp_.Tools;
  if (!tools_) {
    tools_ = std::make_shared<ToolPool>(1);
    setUp_.TObj.Cancel = tools_->CancelFlag();
  }
  setUp_.TObj.Stop = jobs_->CancelFlag();
}

ImportRun::~ImportRun() { jobs_->WaitAll(); }

void ImportRun::Run() {
  dfile_.Name = "duplicateFile";
  dfile_.Ver = "1.0";
  dfile_.SrcRootPath = req_.SrcRootPath;
  dfile_.BeginTime = datalayer::LocalTimeText();

  LOG_INFOF("processLoadFiles-开始:%s", datalayer::LocalTimeText().c_str());
  // The watched folders' work waits from here to the run's end; the file it
  // has under way is finished first.
  struct Batch {
    ImportGate* gate;
    const LoadRequest& req;
    LoadState& state;
    explicit Batch(ImportGate* g, const LoadRequest& r, LoadState& s) : gate(g), req(r), state(s) {
      if (gate) gate->BatchBegins();
    }
    ~Batch() {
      if (!gate) return;
      const LoadProgress p = state.Snapshot();
      gate->BatchEnds(req.SrcRootPath, req.SrcSubPath, !p.Stopped && p.EndError.empty());
    }
  } batch(setUp_.Gate.get(), req_, state_);
  prepare();
  const std::string& walkRoot = walkRoot_;
  if (!skipFolder_.empty())
    LOG_INFOF("thumbnail folder %s lies below %s: its files are not imported",
              vlog::Quote(skipFolder_).c_str(), vlog::Quote(walkRoot).c_str());

  // Files that clients delete from here on are passed over by the walk; rows
  // that they change or delete are looked up again, not taken from the rows
  // read at the first file.
  struct Watch {
    datalayer::DeletedPaths& d;
    datalayer::RowChanges& c;
    Watch(datalayer::DeletedPaths& p, datalayer::RowChanges& r) : d(p), c(r) {
      d.Watch();
      c.Watch();
    }
    ~Watch() {
      c.Unwatch();
      d.Unwatch();
    }
  } watch(setUp_.database->Deletions(), setUp_.database->Changes());
  // A verify run trusts no look, not even the seeding's size and time.
  if (!req_.Options.Verify) looks_.SeedOnce();
  CountMediaFiles(walkRoot, skipFolder_, true, false);

  platform::WalkTree(walkRoot, [this](const std::string& path, const platform::WalkStatus* st,
                                      const Error& err) { return importWalkFunc(path, st, err); });
  // The last file is complete only once its thumbnail is; after a stop, once
  // the killed tools are gone.
  (void)stopping();
  jobs_->WaitAll();
  raiseJobFault();
  state_.NoteStopped();
  looks_.Flush();

  const LoadProgress done = state_.Snapshot();
  dfile_.TotalMediaFiles = done.TotalMediaFiles;
  dfile_.TotalImageFiles = done.TotalImageFiles;
  dfile_.TotalVideoFiles = done.TotalVideoFiles;
  dfile_.TotalAudioFiles = done.TotalAudioFiles;
  dfile_.TotalUnknownFiles = done.TotalUnknownFiles;
  dfile_.EndTime = datalayer::LocalTimeText();
  saveDuplicateFileInfo();

  LOG_INFOF("processLoadFiles-完成:%s", datalayer::LocalTimeText().c_str());
  LOG_INFOF("%lld", static_cast<long long>(done.ProcMediaFiles));
  LOG_INFOF("catalogue rows by digest: %lld from the root's rows read at once, %lld looked up one by one",
            static_cast<long long>(rowsFromMemory_), static_cast<long long>(rowsLookedUp_));
  if (req_.Options.Verify) {
    LOG_INFOF("files read for their digest: %lld (%lld bytes); a verify run reads every file",
              static_cast<long long>(done.FilesRead), static_cast<long long>(done.BytesRead));
  } else {
    LOG_INFOF("files read for their digest: %lld (%lld bytes); the others were known unchanged by their look",
              static_cast<long long>(done.FilesRead), static_cast<long long>(done.BytesRead));
  }
  if (done.SkippedEntries > 0) {
    std::string named = done.SkippedPaths;
    if (!named.empty() && named.back() == '\n') named.pop_back();
    LOG_WARNINGF("entries skipped because they could not be read or are links:%lld, the first of them:\n%s",
                 static_cast<long long>(done.SkippedEntries), named.c_str());
  }
  if (done.FailedFiles > 0)
    LOG_WARNINGF("files not catalogued because of errors:%lld",
                 static_cast<long long>(done.FailedFiles));
  if (done.ThumbnailsNotMade > 0)
    LOG_WARNINGF("thumbnails not made: %lld; the first: %s", static_cast<long long>(done.ThumbnailsNotMade),
                 done.FirstThumbnailFailure.c_str());
  if (done.Stopped)
    LOG_INFO("the import was stopped; the next import takes up the files not reached and the thumbnails not made");
}

void ImportRun::prepare() {
  setUp_.TObj.ImageConvert = setUp_.ImageConvert;
  setUp_.TObj.VideoConvert = setUp_.VideoConvert;
  walkRoot_ = req_.SrcRootPath + req_.SrcSubPath;
  readers_.exiv = setUp_.ExivDll;
  readers_.probe = setUp_.VideoProbe;
  readers_.probeLimitMs = setUp_.VideoProbeLimitMs;
  readers_.cancel = setUp_.TObj.Cancel;
  readers_.alsoCancel = jobs_->CancelFlag();
  thumbSetting_ = setUp_.appConf->ThumbRootPath();
  thumbRootPath_ = ThumbRootOf(thumbSetting_);
  skipFolder_ = ThumbFolderToSkip(walkRoot_, thumbSetting_);
}

size_t ImportRun::RunFiles(const std::vector<std::string>& paths, const std::atomic<bool>* stop,
                           std::vector<TakenFile>* taken) {
  filesOnly_ = true;
  prepare();
  size_t done = 0;
  for (const std::string& path : paths) {
    if (stop != nullptr && stop->load()) break;
    if (setUp_.Gate && !setUp_.Gate->FileBegins()) break;
    struct Ends {
      ImportGate* gate;
      ~Ends() {
        if (gate) gate->FileEnds();
      }
    } ends{setUp_.Gate.get()};
    ++done;
    taken_ = "gone";
    takenChanged_ = false;
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && !S_ISDIR(lst.st_mode) &&
        (!skipFolder_.empty() ? !IsSameOrBelow(path, skipFolder_) : true)) {
      platform::WalkStatus st;
      st.mode = lst.st_mode;
      st.size = lst.st_size;
      st.mtime_sec = lst.st_mtim.tv_sec;
      st.mtime_nsec = lst.st_mtim.tv_nsec;
      if (st.IsSymlink()) {
        taken_ = "a symbolic link, not followed";
      } else {
        (void)takeUpFile(path, &st);
      }
    }
    if (taken) taken->push_back({path, taken_, takenChanged_});
  }
  (void)stopping();
  jobs_->WaitAll();
  raiseJobFault();
  looks_.Flush();
  return done;
}

void ImportRun::CountMediaFiles(const std::string& walkRoot, const std::string& skipFolder,
                                bool warnUnknown, bool setWalking) {
  LOG_INFOF("getPathTotalMediaFiles-开始%s", datalayer::LocalTimeText().c_str());
  state_.ResetCountTotals();
  platform::WalkTree(walkRoot, [&](const std::string& path, const platform::WalkStatus* st,
                                   const Error& err) {
    return countWalkFunc(path, st, err, skipFolder, warnUnknown, setWalking);
  });
  LOG_INFOF("getPathTotalMediaFiles-完成:%s", datalayer::LocalTimeText().c_str());
}

platform::WalkControl ImportRun::countWalkFunc(const std::string& path,
                                               const platform::WalkStatus* st, const Error& err,
                                               const std::string& skipFolder, bool warnUnknown,
                                               bool setWalking) {
  if (setWalking) state_.SetState(kLoadWalking);
  if (stopping()) return platform::WalkControl::kStop;
  if (hook_) hook_(LoadPass::kCount, path);
  if (err || st == nullptr) return platform::WalkControl::kContinue;
  if (!skipFolder.empty() && IsSameOrBelow(path, skipFolder))
    return platform::WalkControl::kContinue;
  if (st->IsSymlink()) return platform::WalkControl::kContinue;  // never imported
  if (st->IsDir()) {
    state_.Add(&LoadProgress::TotalDirs);
    return platform::WalkControl::kContinue;
  }
  datalayer::FileTypeMatch type;
  (void)setUp_.database->GetFileType(path, &type);  // no match is FileAttr 100
  if (type.FileAttr == datalayer::FileAttr::kUnknown) {
    if (warnUnknown) LOG_WARNINGF("Unkown:%s", vlog::Quote(path).c_str());
    state_.Add(&LoadProgress::TotalUnknownFiles);
  } else {
    state_.Add(&LoadProgress::TotalMediaFiles);
  }
  return platform::WalkControl::kContinue;
}

platform::WalkControl ImportRun::importWalkFunc(const std::string& walkedPath,
                                                const platform::WalkStatus* st,
                                                const Error& err) {
  using platform::WalkControl;
  raiseJobFault();
  state_.SetState(kLoadWalking);
  if (!skipFolder_.empty() && IsSameOrBelow(walkedPath, skipFolder_))
    return WalkControl::kContinue;
  if (err) {
    // A file deleted by a client after its folder was listed.
    if (st == nullptr && passedOverAsDeleted(walkedPath)) return WalkControl::kContinue;
    LOG_ERROR(err.message());
    // Nothing below a root that cannot be read or listed can be walked.
    if (walkedPath == walkRoot_) {
      state_.SetName(&LoadProgress::EndError, err.message());
      return WalkControl::kStop;
    }
    if (st == nullptr) {
      skip(walkedPath, "cannot read its status: " + err.reason());
    } else {
      skip(walkedPath, "cannot list the folder: " + err.reason(), &LoadProgress::SkippedFolders);
    }
    return WalkControl::kContinue;
  }
  if (stopping()) return WalkControl::kStop;
  if (st == nullptr || st->IsDir()) return WalkControl::kContinue;
  if (st->IsSymlink()) {
    skip(walkedPath, "a symbolic link, not followed", &LoadProgress::SkippedLinks);
    return WalkControl::kContinue;
  }
  return takeUpFile(walkedPath, st);
}

platform::WalkControl ImportRun::takeUpFile(const std::string& walkedPath, const platform::WalkStatus* st) {
  using platform::WalkControl;
  if (hook_) hook_(LoadPass::kImport, walkedPath);

  LOG_FINESTF("process file:%s", vlog::Quote(walkedPath).c_str());
  state_.SetName(&LoadProgress::CurProcFileName, walkedPath);

  datalayer::FileTypeMatch type;
  (void)setUp_.database->GetFileType(walkedPath, &type);  // no match is FileAttr 100
  if (type.FileAttr == datalayer::FileAttr::kUnknown) {
    state_.Add(&LoadProgress::ProcUnknownFiles);
    dfile_.AddUnknownFileItem({BaseName(walkedPath), datalayer::FileAttr::kUnknown, walkedPath, "no"});
    taken_ = "not a media file";
    return WalkControl::kContinue;
  }
  taken_ = "skipped (see the log)";
  if (!registerRootPath()) return WalkControl::kStop;
  state_.Add(&LoadProgress::ProcMediaFiles);

  // Asked before the file is opened: a client's deletion has usually taken
  // it off the disk too.
  if (passedOverAsDeleted(walkedPath)) return WalkControl::kContinue;
  FileFacts facts;
  CatalogueRow row;
  if (!gatherFacts(walkedPath, *st, type, &facts)) return WalkControl::kContinue;
  if (!facts.deletedThisRun && !lookUpRow(facts, &row)) return WalkControl::kContinue;
  FileDecision decision;
  if (facts.lookFileId != 0) {
    if (!decideByLook(&facts, &row, &decision)) return WalkControl::kContinue;
  } else {
    decision = DecideFile(facts, row);
  }
  // Only new content takes a create time, and a reread mends one: the
  // container is read for them alone.
  const bool dated = decision.outcome == FileOutcome::kNew ||
                     (decision.outcome == FileOutcome::kSame && req_.Options.Reread);
  if (dated && !facts.deletedThisRun) {
    if (!readContainer(&facts)) return WalkControl::kContinue;
    decision = DecideFile(facts, row);
  }
  const int64_t fileId = act(facts, decision, row);
  if (facts.lookSteady) looks_.Keep(fileId, facts.relPath, facts.md5, facts.look);
  return WalkControl::kContinue;
}

bool ImportRun::passedOverAsDeleted(const std::string& path) {
  FileFacts facts;
  facts.path = path;
  facts.deletedThisRun = setUp_.database->Deletions().Deleted(path);
  if (!facts.deletedThisRun) return false;
  act(facts, DecideFile(facts, CatalogueRow()), CatalogueRow());
  return true;
}

bool ImportRun::registerRootPath() {
  if (rootPathId_ >= 0) return true;
  int64_t id = 0;
  if (!setUp_.database->IsRootPathExist(req_.SrcRootPath, thumbSetting_, &id)) {
    Error err = setUp_.database->SaveFileRootPath(req_.SrcRootPath, thumbSetting_, &id);
    if (err) {
      LOG_ERROR(err.message());
      return false;
    }
  }
  rootPathId_ = id;
  // A few changed files (RunFiles) are looked up one by one: their looks
  // have changed, and reading every row of a large root for them would cost
  // more than the lookups. Their new looks are kept all the same.
  if (filesOnly_) {
    looks_.UseRoot(id);
    return true;
  }
  looks_.LoadRoot(id);
  if (!req_.Options.Reread) rows_.LoadRoot(id);  // a reread looks every row up
  return true;
}

void ImportRun::skip(const std::string& path, const std::string& reason, LoadCounter kind) {
  LOG_WARNINGF("skipped:%s: %s", vlog::Quote(path).c_str(), reason.c_str());
  state_.AddSkipped(path, reason, kind);
}

bool ImportRun::gatherFacts(const std::string& walkedPath, const platform::WalkStatus& st,
                            const datalayer::FileTypeMatch& type, FileFacts* f) {
  f->type = type;
  f->path = walkedPath;
  // Only regular files are read: a pipe or device would block the run.
  if (!st.IsRegular()) {
    LOG_WARNINGF("not a regular file (a pipe, socket or device), skipped:%s", vlog::Quote(walkedPath).c_str());
    state_.Add(&LoadProgress::SpecialFiles);
    return false;
  }
  if (type.FileChangeType == 1) {
    std::string renamed = util::ChangeFileType(walkedPath, type.ChangedExtName);
    // The file is imported under the name it has now: the new one when the
    // rename happened, its own when the target already existed or the rename
    // failed (never the other file that holds the target name).
    if (renamed != walkedPath && !platform::fs::Exists(walkedPath) &&
        platform::fs::Exists(renamed)) {
      f->path = std::move(renamed);
    }
    LOG_DEBUGF("new file name = %s", vlog::Quote(f->path).c_str());
  }
  const std::string& path = f->path;

  // One descriptor for digest, times, metadata and thumbnail, opened without
  // following a link anywhere below the walk root: a file or folder swapped
  // for a link after the walk saw it is skipped, never read through.
  auto file = std::make_shared<platform::fs::File>();
  if (Error oerr = platform::fs::OpenFileBelow(walkRoot_, path, file.get())) {
    // Deleted by a client since the walk asked: the decision passes it over.
    f->deletedThisRun = setUp_.database->Deletions().Deleted(path);
    if (f->deletedThisRun) return true;
    skip(path, "cannot open: " + oerr.reason());
    return false;
  }
  f->file = file;
  platform::fs::FileStatus fst;
  Error terr = platform::fs::StatOpen(file->fd(), path, &fst);
  if (terr) {
    LOG_ERRORF("cannot read file times, skipped:%s:%s", vlog::Quote(path).c_str(), terr.message().c_str());
    state_.Add(&LoadProgress::FailedFiles);
    return false;
  }
  f->size = static_cast<int64_t>(fst.size);
  f->relPath = WithoutPrefix(path, req_.SrcRootPath);
  f->look = looks_.Take(fst);
  const datalayer::LookRecord* known = req_.Options.Verify ? nullptr : looks_.Known(f->relPath, f->look);
  if (known != nullptr) {
    f->md5 = known->FileMD5;
    f->lookFileId = known->FileId;
  } else if (!digest(f)) {
    return false;
  }
  f->birthSec = fst.birth_time.tv_sec;
  f->modifySec = fst.modify_time.tv_sec;
  f->birthText = util::LocalTimeText(fst.birth_time.tv_sec);
  f->modifyText = util::LocalTimeText(fst.modify_time.tv_sec);
  if (f->birthText.empty() || f->modifyText.empty()) {
    LOG_ERRORF("cannot read file times, skipped:%s", vlog::Quote(path).c_str());
    state_.Add(&LoadProgress::FailedFiles);
    return false;
  }

  f->fileName = BaseName(path);
  afterDigest(f);
  return true;
}

bool ImportRun::digest(FileFacts* f) {
  f->lookFileId = 0;
  f->md5 = util::GetFileMD5(f->file->fd(), true);
  if (f->md5.empty()) {
    LOG_WARNINGF("cannot read file, skipped:%s", vlog::Quote(f->path).c_str());
    state_.Add(&LoadProgress::FailedFiles);
    return false;
  }
  state_.Add(&LoadProgress::FilesRead);
  state_.Add(&LoadProgress::BytesRead, f->size);
  // Kept only when nothing changed the file while it was read.
  platform::fs::FileStatus after;
  if (!platform::fs::StatOpen(f->file->fd(), f->path, &after)) {
    const datalayer::FileLook now = looks_.Take(after);
    f->lookSteady = datalayer::SameLook(f->look, now) && f->look.changeNs == now.changeNs;
  }
  return true;
}

void ImportRun::afterDigest(FileFacts* f) {
  f->thumbPath = GetThumbFilePathAndName(f->relPath, thumbRootPath_, f->md5);
  if (f->IsImage() || f->IsVideo()) {
    f->relThumb = WithoutPrefix(f->thumbPath, thumbSetting_);
    f->thumbExists = thumbPresent(f->thumbPath);
  }
  if (f->IsImage() && f->lookFileId == 0)
    f->photo = getImageFileExifEx("/proc/self/fd/" + std::to_string(f->file->fd()), f->path);
}

bool ImportRun::decideByLook(FileFacts* f, CatalogueRow* row, FileDecision* d) {
  const bool agrees = row->found && row->rec.FileId == f->lookFileId && row->rec.FileSize == f->size &&
                      util::IsFilePathEqualFold(row->rec.FilePath, f->path);
  if (!agrees) {
    // The store is a cache: what the catalogue says now wins, and the file is
    // read as if no look were recorded.
    if (!digest(f)) return false;
    afterDigest(f);
    *row = CatalogueRow();
    if (!lookUpRow(*f, row)) return false;
    *d = DecideFile(*f, *row);
    return true;
  }
  *d = DecideFile(*f, *row);
  // The metadata shapes only a new row's create time, a thumbnail's box and
  // what a reread mends.
  const bool rereads = d->outcome == FileOutcome::kSame && req_.Options.Reread;
  if (f->IsImage() && (d->outcome == FileOutcome::kNew || d->thumb.due || rereads)) {
    f->photo = getImageFileExifEx("/proc/self/fd/" + std::to_string(f->file->fd()), f->path);
    *d = DecideFile(*f, *row);
  }
  return true;
}

bool ImportRun::readContainer(FileFacts* f) {
  if (readers_.probe.empty() || !f->file || !ProbesContainer(f->type, f->path)) return true;
  if (!platform::fs::Exists(readers_.probe)) {
    LOG_WARNINGF("the video tool's probe %s is missing: new videos are dated by their file times",
                 vlog::Quote(readers_.probe).c_str());
    readers_.probe.clear();  // said once a run
    return true;
  }
  bool cancelled = false;
  Error err = ReadContainerFacts(readers_, f->file->fd(), f->path, &f->container, &cancelled);
  if (cancelled) {
    // Dated by its file times it would keep a wrong date: the next import takes it up.
    LOG_INFOF("the import stops before %s is catalogued", vlog::Quote(f->path).c_str());
    return false;
  }
  if (err) LOG_INFOF("%s is dated by its file times: %s", vlog::Quote(f->path).c_str(), err.message().c_str());
  return true;
}

bool ImportRun::lookUpRow(const FileFacts& f, CatalogueRow* row) {
  // A reread reads the row's date and place, which the rows in memory lack.
  if (!req_.Options.Reread && rows_.Find(f.md5, f.path, &row->rec)) {
    row->found = true;
    ++rowsFromMemory_;
  } else {
    ++rowsLookedUp_;
    if (Error err = setUp_.database->IsFileInfoExist(f.md5, &row->rec, &row->found)) {
      // Unknown is not "not found": inserting now could catalogue the content
      // a second time. The file waits for the next run.
      LOG_ERRORF("cannot look up the digest, skipped:%s:%s", vlog::Quote(f.path).c_str(), err.message().c_str());
      state_.Add(&LoadProgress::FailedFiles);
      return false;
    }
  }
  if (row->found) {
    row->fileExists = util::FileIsExist(row->rec.FilePath);
    row->thumbExists = thumbPresent(row->rec.ThumbnailPath);
  }
  return true;
}

int64_t ImportRun::act(const FileFacts& f, const FileDecision& d, const CatalogueRow& row) {
  if (d.outcome == FileOutcome::kDeleted) {
    LOG_INFOF("deleted during the import, passed over:%s", vlog::Quote(f.path).c_str());
    return 0;
  }
  if (d.counter != nullptr) state_.Add(d.counter);
  if (d.counter == &LoadProgress::TotalAudioFiles) LOG_DEBUGF("audio file :%s", vlog::Quote(f.path).c_str());

  Error werr;
  int64_t fileId = 0;
  if (d.outcome == FileOutcome::kNew || d.outcome == FileOutcome::kMoved) {
    // The file's place, name and times on the disk; a new row also its type,
    // dated time, size and where it was taken.
    datalayer::MediaFileRecord media;
    media.RootPathId = rootPathId_;
    media.FilePath = f.relPath;
    media.ThumbnailPath = f.relThumb;
    media.FileName = f.fileName;
    media.ModifyTime = f.modifyText;
    media.FileMD5 = f.md5;
    const bool isNew = d.outcome == FileOutcome::kNew;
    if (isNew) {
      media.FileTypeId = f.type.FileTypeId;
      media.CreateTime = d.createTime;
      media.FileSize = f.size;
      const FilePlace place = PlaceOf(f);
      media.IsInvalid = place.isValid;
      media.Lat = place.lat;
      media.Long = place.lng;
    }
    werr = datalayer::WriteFileRow(*setUp_.database,
                                   isNew ? datalayer::FileRowWrite::kInsert : datalayer::FileRowWrite::kMove, media,
                                   &fileId);
  }
  if (werr) {
    LOG_ERRORF("%s:%s", vlog::Quote(f.path).c_str(), werr.message().c_str());
    state_.Add(&LoadProgress::FailedFiles);
    taken_ = "not catalogued: " + werr.message();
  } else {
    state_.Add(OutcomeCounter(d.outcome, f));
    takenChanged_ = d.outcome == FileOutcome::kNew || d.outcome == FileOutcome::kMoved;
    taken_ = d.outcome == FileOutcome::kNew         ? "new"
             : d.outcome == FileOutcome::kSame      ? "already catalogued"
             : d.outcome == FileOutcome::kDuplicate ? "duplicate"
                                                    : "moved";
  }
  if (d.outcome == FileOutcome::kSame && req_.Options.Reread) reread(f, row);

  // After a move a failure is logged when the job ends; otherwise the
  // maker's own log of a tool that could not start is all.
  if (d.thumb.due && !werr) {
    // The tools read the file just digested: its content has the digest
    // that names the thumbnail, whichever of the row's paths the job names.
    ThumbJob job = d.thumb;
    job.file = f.file;
    handOver(job, d.outcome == FileOutcome::kMoved);
  }
  if (d.outcome == FileOutcome::kMoved && !werr && !f.IsImage() && !f.IsVideo())
    LOG_DEBUGF("audio file :%s", vlog::Quote(f.path).c_str());
  if (d.thumbnailName && (!werr || !d.nameNeedsWrite))
    state_.SetName(&LoadProgress::ThumbnailFileName, *d.thumbnailName);
  for (const fileItem& item : d.report) dfile_.UpdateFileItem(f.md5, item);
  if (werr) return 0;
  if (d.outcome == FileOutcome::kSame || d.outcome == FileOutcome::kMoved) return row.rec.FileId;
  return d.outcome == FileOutcome::kNew ? fileId : 0;
}

void ImportRun::reread(const FileFacts& f, const CatalogueRow& row) {
  const RereadDecision d = DecideReread(f, row.rec);
  if (!d.Any()) return;
  datalayer::MediaFileMend mend;
  mend.FileId = row.rec.FileId;
  mend.DatedBy = row.rec.CreateTime;
  mend.CreateTime = d.createTime;
  mend.SetPlace = d.setPlace;
  mend.IsInvalid = d.place.isValid;
  mend.Lat = d.place.lat;
  mend.Long = d.place.lng;
  datalayer::MediaFileMended done;
  if (Error err = setUp_.database->MendFileInfo(mend, &done)) {
    LOG_ERRORF("cannot mend the date or place of %s: %s", vlog::Quote(f.path).c_str(), err.message().c_str());
    state_.Add(&LoadProgress::FailedFiles);
    return;
  }
  if (done.DateMended) {
    LOG_INFOF("date mended:%s: %s -> %s", vlog::Quote(f.path).c_str(), row.rec.CreateTime.c_str(),
              d.createTime.c_str());
    state_.Add(&LoadProgress::DatesMended);
  }
  if (done.PlaceAdded) {
    LOG_INFOF("place added:%s", vlog::Quote(f.path).c_str());
    state_.Add(&LoadProgress::PlacesAdded);
  }
}

void ImportRun::handOver(const ThumbJob& job, bool logFailure) {
  auto run = [this, job, logFailure] {
    Error terr;
    try {
      terr = makeThumb(job);
    } catch (const LibraryFault&) {
      std::lock_guard<std::mutex> hold(faultMu_);
      if (!jobFault_) jobFault_ = std::current_exception();
      return;
    }
    if (terr && logFailure) LOG_ERROR(terr.message());
    checkMade(job, terr);
  };
  const size_t workers = static_cast<size_t>(tools_->Workers());
  auto ticket = tools_->Submit(job.destination, std::move(run), jobs_.get(), 2 * workers);
  if (workers == 1) (void)ticket->Wait();
}

void ImportRun::checkMade(const ThumbJob& job, const Error& err) {
  // A job cut short by a stop is no failure: the next import makes it.
  if (jobs_->Cancelled() || (setUp_.TObj.Cancel != nullptr && setUp_.TObj.Cancel->load())) return;
  if (util::FileIsExist(job.destination)) return;
  std::string why = err ? err.message() : ThumbObject::LastFailure();
  if (why.empty()) why = "the tools wrote no thumbnail";
  state_.NoteThumbnailNotMade(vlog::Quote(job.source) + ": " + why);
}

bool ImportRun::stopping() {
  if (!state_.StopRequested()) return false;
  tools_->Cancel(jobs_.get());
  return true;
}

bool ImportRun::thumbPresent(const std::string& path) const {
  // The pool first: a job that ends between the two looks has put its file
  // in place before it leaves the pending set.
  return tools_->Pending(path) || util::FileIsExist(path);
}

void ImportRun::raiseJobFault() {
  std::exception_ptr fault;
  {
    std::lock_guard<std::mutex> hold(faultMu_);
    fault = jobFault_;
    jobFault_ = nullptr;
  }
  if (fault) {
    // The run ends here: its other jobs end before the members they use go.
    jobs_->WaitAll();
    std::rethrow_exception(fault);
  }
}

Error ImportRun::makeThumb(const ThumbJob& job) {
  if (job.file) {
    return setUp_.TObj.ThumbnailEx(job.kind, job.file->fd(), job.source, job.width, job.height,
                                   job.orientation, job.destination);
  }
  return setUp_.TObj.ThumbnailEx(job.kind, job.source, job.width, job.height, job.orientation,
                                 job.destination);
}

PhotoFacts ImportRun::getImageFileExifEx(const std::string& path, const std::string& shownPath) {
  return ReadPhotoFacts(setUp_.ExivDll, path, shownPath);
}

void ImportRun::saveDuplicateFileInfo() {
  if (dfile_.Length() == 0) {
    LOG_DEBUG("dfile.Length() == 0");
    return;
  }
  Error err = WriteDuplicateFileReport(setUp_.AppCurPath, dfile_);
  if (err) LOG_ERROR(err.message());
}

}  // namespace localfile
