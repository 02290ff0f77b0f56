// The body of one import run: counting pass, import walk, report.
#include <ctime>

#include "datalayer/database.h"
#include "localfile/fileprocess.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "process/SvcConf.h"
#include "util/fileutil.h"
#include "util/md5.h"
#include "util/timeutil.h"

namespace localfile {

namespace {

// Compared with the FileAttr of a looked-up type. The first three choose counters and thumbnail
// handling; a file with the last one is noted in the report but not imported.
constexpr int64_t kAttrImage = 1;
constexpr int64_t kAttrVideo = 2;
constexpr int64_t kAttrAudio = 4;
constexpr int64_t kAttrUnknown = 100;
// Passed to the thumbnail maker for videos that already have a row; new videos pass their type's
// own kind. It equals kAttrAudio in number only.
constexpr int64_t kThumbKindVideo = 4;
// The thumbnail box is 512 by 384 for videos and wide photos, and 384 by 512 for other photos.
constexpr uint32_t kBoxLong = 512;
constexpr uint32_t kBoxShort = 384;

// Local time as "YYYY-MM-DD hh:mm:ss".
std::string TimeText(time_t t) {
  struct tm tmv;
  // localtime_r writes to the caller's struct, so threads share no buffer. A time it cannot
  // convert gives an empty string, which the import treats as a failed read.
  if (localtime_r(&t, &tmv) == nullptr) return std::string();
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tmv);
  return buf;
}

std::string NowText() { return TimeText(std::time(nullptr)); }

// `path` without a leading `prefix`; the whole path when it does not begin
// with it.
std::string WithoutPrefix(const std::string& path, const std::string& prefix) {
  // With prefix "/data", "/data/x/a.jpg" becomes "/x/a.jpg". The leading slash stays;
  // GetThumbFilePathAndName drops it when it builds the folder.
  if (!prefix.empty() && path.compare(0, prefix.size(), prefix) == 0)
    return path.substr(prefix.size());
  return path;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithSeparator(const std::string& s) {
  return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// True when `path` is `folder` or lies below it (both clean).
bool IsSameOrBelow(const std::string& path, const std::string& folder) {
  // "/" needs its own case: in "/a" the character after the prefix is 'a' and not a slash, so the
  // test below would refuse it.
  if (folder == "/") return !path.empty() && path[0] == '/';
  // The character after the prefix must end a segment: "/photos2" begins with "/photos", but has
  // '2' at index 7 and is not below it.
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

// The thumbnail folder when it lies strictly below the walk root, else
// empty. The walk passes over it: its files are thumbnails this service
// made, and importing them would give every thumbnail a thumbnail of its
// own, one folder deeper on each run.
std::string ThumbFolderToSkip(const std::string& walkRoot, const std::string& thumbSetting) {
  if (thumbSetting.empty() || walkRoot.empty()) return std::string();
  const std::string thumbs = platform::WalkCleanPath(thumbSetting);
  const std::string root = platform::WalkCleanPath(walkRoot);
  // Nothing is skipped when the thumbnails are at or above the root, since that would pass over
  // the whole walk. Root "/p" with thumbnails in "/p/t" gives "/p/t"; root "/p/t" with thumbnails
  // in "/p" gives an empty string.
  if (thumbs == "." || IsSameOrBelow(root, thumbs) || !IsSameOrBelow(thumbs, root))
    return std::string();
  return thumbs;
}

// True when some segment of `path` between separators is "..".
bool HasParentSegment(const std::string& path) {
  // Position i may equal the size, which is the empty segment after a final slash; the step to j +
  // 1 then ends the loop. "a/.." is split into "a" and ".." and matches, while "a..b" is one
  // segment and does not.
  for (size_t i = 0; i <= path.size();) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (path.compare(i, j - i, "..") == 0) return true;
    i = j + 1;
  }
  return false;
}

}  // namespace

// The two paths are joined as plain text, so a sub-path without a leading slash can alter the last
// root segment. Root "/a" with "b" gives "/ab", which is not below "/a" and is refused; with "/b"
// it gives "/a/b" and passes.
Error CheckLoadPaths(const std::string& srcRootPath, const std::string& srcSubPath) {
  // A std::string can hold a NUL, but system calls read a path only up to the first one, so the
  // path checked here and the path opened would differ.
  if (srcRootPath.find('\0') != std::string::npos)
    return Errorf("Fail to StartLoadFiles, the root path holds a NUL character");
  if (srcSubPath.find('\0') != std::string::npos)
    return Errorf("Fail to StartLoadFiles, the sub-path holds a NUL character");
  // ".." is refused even where it would stay inside lexically: the system
  // resolves it after following links, so "/a/../b" need not be below the root.
  if (HasParentSegment(srcSubPath) ||
      !IsSameOrBelow(platform::WalkCleanPath(srcRootPath + srcSubPath),
                     platform::WalkCleanPath(srcRootPath)))
    return Errorf("Fail to StartLoadFiles, the sub-path \"%s\" leads out of the root path \"%s\"",
                  srcSubPath.c_str(), srcRootPath.c_str());
  return Error();
}

// Mirrors the file's folder below thumbRoot, which must end with a separator. The name comes from
// the content digest D: "/x/a.jpg" with root "/t/" gives "/t/x/D.png", and renaming the file
// within its folder keeps that path.
std::string GetThumbFilePathAndName(const std::string& relPath, const std::string& thumbRoot,
                                    const std::string& md5) {
  std::string folder;
  size_t slash = relPath.rfind('/');
  if (slash != std::string::npos) {
    folder = relPath.substr(0, slash);
    if (!folder.empty() && folder[0] == '/') folder.erase(0, 1);
  }
  // For a file directly in the root the folder is empty and the result holds a double slash,
  // "/t//D.png", which the system reads as one.
  return thumbRoot + folder + "/" + md5 + ".png";
}

// Values one run carries from file to file.
struct ThumbProcess::RunValues {
  duplicateFile dfile;
  // -1 means the root's row has not been looked up yet. The first file of a known type fills it,
  // so a walk without such files adds no root row.
  int64_t rootPathId = -1;
  std::string rootPath;       // SrcRootPath of the run
  std::string thumbSetting;   // the ThumbRootPath setting, read once
  std::string thumbRootPath;  // the same with a trailing separator
  std::string skipFolder;     // the thumbnail folder when it lies below the walk root
  std::string pTime;
  std::string photoTime;
  int32_t isValid = 0, lat = 0, lng = 0;
  // tw and tl first receive the photo's width and height and are then overwritten with its
  // thumbnail box, so later steps must not read them as the photo's size.
  uint32_t tw = 0, tl = 0, orient = 0;
  Error exifErr;
};

// Walks the same tree twice: the count supplies totals to measure progress against, then the
// import does the work. A stop ends a walk early, but the steps after it still run, so the report
// covers what was reached.
void ThumbProcess::processLoadFiles() {
  const LoadProgress start = GetProgress();
  RunValues run;
  run.rootPath = start.SrcRootPath;
  run.dfile.Name = "duplicateFile";
  run.dfile.Ver = "1.0";
  run.dfile.SrcRootPath = start.SrcRootPath;
  run.dfile.BeginTime = NowText();

  LOG_INFOF("processLoadFiles-开始:%s", NowText().c_str());
  // TObj keeps the tool paths in fields of its own, so a change made to the engine's fields after
  // Init reaches it here.
  TObj.ImageConvert = ImageConvert;
  TObj.VideoConvert = VideoConvert;

  const std::string walkRoot = start.SrcRootPath + start.SrcSubPath;
  run.thumbSetting = appConf->ThumbRootPath();
  run.thumbRootPath = run.thumbSetting;
  // Both forms are needed: the thumbnail path is built with the separator and shortened with the
  // bare setting. For "/t" the file "/t/x/D.png" is stored as "/x/D.png"; for "/t/" it is stored
  // as "x/D.png".
  if (!EndsWithSeparator(run.thumbRootPath)) run.thumbRootPath += '/';

  run.skipFolder = ThumbFolderToSkip(walkRoot, run.thumbSetting);
  if (!run.skipFolder.empty())
    LOG_INFOF("thumbnail folder %s lies below %s: its files are not imported",
              run.skipFolder.c_str(), walkRoot.c_str());

  // Unknown files are warned about in this pass, not again in the import. The last argument leaves
  // the state alone, so it turns to walking only with the import's first path.
  getPathTotalMediaFiles(walkRoot, run.skipFolder, true, false);

  platform::WalkTree(walkRoot, [&](const std::string& path, const platform::WalkStatus* st,
                                   const Error& err) { return importWalkFunc(run, path, st, err); });

  // The media and unknown totals come from the count, the image, video and audio totals from the
  // import, so after a stop they need not add up.
  const LoadProgress done = GetProgress();
  run.dfile.TotalMediaFiles = done.TotalMediaFiles;
  run.dfile.TotalImageFiles = done.TotalImageFiles;
  run.dfile.TotalVideoFiles = done.TotalVideoFiles;
  run.dfile.TotalAudioFiles = done.TotalAudioFiles;
  run.dfile.TotalUnknownFiles = done.TotalUnknownFiles;
  run.dfile.EndTime = NowText();
  saveDuplicateFileInfo(run.dfile);

  LOG_INFOF("processLoadFiles-完成:%s", NowText().c_str());
  LOG_INFOF("%lld", static_cast<long long>(done.ProcMediaFiles));
  if (done.FailedFiles > 0)
    LOG_WARNINGF("files not catalogued because of errors:%lld",
                 static_cast<long long>(done.FailedFiles));
}

void ThumbProcess::getPathTotalMediaFiles(const std::string& walkRoot,
                                          const std::string& skipFolder, bool warnUnknown,
                                          bool setWalking) {
  LOG_INFOF("getPathTotalMediaFiles-开始%s", NowText().c_str());
  {
    // One hold for both totals, so a progress reader cannot see one reset and the other still old.
    std::unique_lock<std::shared_mutex> lock(PSRWMutex);
    p_.TotalMediaFiles = 0;
    p_.TotalUnknownFiles = 0;
  }
  platform::WalkTree(walkRoot, [&](const std::string& path, const platform::WalkStatus* st,
                                   const Error& err) {
    return countWalkFunc(path, st, err, skipFolder, warnUnknown, setWalking);
  });
  LOG_INFOF("getPathTotalMediaFiles-完成:%s", NowText().c_str());
}

platform::WalkControl ThumbProcess::countWalkFunc(const std::string& path,
                                                  const platform::WalkStatus* st,
                                                  const Error& err,
                                                  const std::string& skipFolder,
                                                  bool warnUnknown, bool setWalking) {
  if (setWalking) setState(kLoadWalking);
  // Tested before the hook and the lookup, so a stop takes effect at the next path and not after
  // more work.
  if (stopRequested()) return platform::WalkControl::kStop;
  if (pathHook_) pathHook_(Pass::kCount, path);
  // An unreadable path is just left out of the count, whereas the import walk stops at the same
  // error.
  if (err || st == nullptr) return platform::WalkControl::kContinue;
  // This precedes the folder test, so the thumbnail folder and its subfolders stay out of
  // TotalDirs as well.
  if (!skipFolder.empty() && IsSameOrBelow(path, skipFolder))
    return platform::WalkControl::kContinue;
  if (st->IsDir()) {
    // Folders are counted in this pass only; the import walk passes over them, or they would count
    // twice.
    addCounter(&LoadProgress::TotalDirs);
    return platform::WalkControl::kContinue;
  }
  datalayer::FileTypeMatch type;
  (void)database->GetFileType(path, &type);  // an unlisted extension leaves the type unknown
  if (type.FileAttr == kAttrUnknown) {
    if (warnUnknown) LOG_WARNINGF("Unkown:%s", path.c_str());
    addCounter(&LoadProgress::TotalUnknownFiles);
  } else {
    addCounter(&LoadProgress::TotalMediaFiles);
  }
  return platform::WalkControl::kContinue;
}

Error ThumbProcess::GetPathTotalMediaFiles() {
  if (!IsSetUp()) return Errorf("GetPathTotalMediaFiles: the import engine is not set up");
  std::string root;
  {
    // The running test, the claim and the copy of the root share one exclusive hold. With separate
    // holds a run could start between test and claim.
    std::unique_lock<std::shared_mutex> lock(PSRWMutex);
    if (p_.Running()) return Errorf("Fail to GetPathTotalMediaFiles, Because It is running!");
    p_.TPState = kLoadStarted;
    p_.IsStopProcess = false;
    root = p_.SrcRootPath;
  }
  const std::string skipFolder = ThumbFolderToSkip(root, appConf->ThumbRootPath());
  LOG_INFOF("GetPathTotalMediaFIles-开始%s", NowText().c_str());
  {
    std::unique_lock<std::shared_mutex> lock(PSRWMutex);
    p_.TotalMediaFiles = 0;
    p_.TotalUnknownFiles = 0;
  }
  platform::WalkTree(root, [&](const std::string& path, const platform::WalkStatus* st,
                               const Error& err) {
    return countWalkFunc(path, st, err, skipFolder, false, true);
  });
  LOG_INFOF("GetPathTotalMediaFIles-完成:%s", NowText().c_str());
  std::unique_lock<std::shared_mutex> lock(PSRWMutex);
  p_.TPState = kLoadFinished;
  // Cleared together with the state, so a stop aimed at this count does not carry over.
  p_.IsStopProcess = false;
  return Error();
}

// Takes one path through type, rename, times and digest to its row and thumbnail. The digest
// decides the branch: known content is the same file, a duplicate or a new place for the row, and
// unknown content gets a new row. Trouble with one file mostly raises FailedFiles and the walk
// goes on; a walk error or a missing root row ends it.
platform::WalkControl ThumbProcess::importWalkFunc(RunValues& run, const std::string& walkedPath,
                                                   const platform::WalkStatus* st,
                                                   const Error& err) {
  using platform::WalkControl;
  setState(kLoadWalking);
  if (err) {
    LOG_ERROR(err.message());
    return WalkControl::kStop;
  }
  if (stopRequested()) return WalkControl::kStop;
  if (st == nullptr || st->IsDir()) return WalkControl::kContinue;
  if (!run.skipFolder.empty() && IsSameOrBelow(walkedPath, run.skipFolder))
    return WalkControl::kContinue;
  if (pathHook_) pathHook_(Pass::kImport, walkedPath);

  LOG_FINESTF("process file:%s", walkedPath.c_str());
  setName(&LoadProgress::CurProcFileName, walkedPath);

  datalayer::FileTypeMatch type;
  (void)database->GetFileType(walkedPath, &type);  // an unlisted extension leaves the type unknown
  if (type.FileAttr == kAttrUnknown) {
    addCounter(&LoadProgress::ProcUnknownFiles);
    run.dfile.AddUnknownFileItem({BaseName(walkedPath), kAttrUnknown, walkedPath, "no"});
    return WalkControl::kContinue;
  }

  // Looked up once and kept for the run. Failure stops the walk because the rows written below
  // carry this id.
  if (run.rootPathId < 0) {
    int64_t id = 0;
    if (database->IsRootPathExist(run.rootPath, run.thumbSetting, &id)) {
      run.rootPathId = id;
    } else {
      Error serr = database->SaveFileRootPath(run.rootPath, run.thumbSetting, &id);
      if (serr) {
        LOG_ERROR(serr.message());
        return WalkControl::kStop;
      }
      run.rootPathId = id;
    }
  }

  // Counted before the file is read, so ProcMediaFiles includes files that are skipped or fail
  // further down.
  addCounter(&LoadProgress::ProcMediaFiles);

  std::string path = walkedPath;
  if (type.FileChangeType == 1) {
    // From here on `path` is used and not walkedPath, because the old name may be gone after the
    // rename.
    std::string renamed = util::ChangeFileType(walkedPath, type.ChangedExtName);
    // The file is imported under the name it has now: the new one when the
    // rename happened, its own when the target already existed or the rename
    // failed (never the other file that holds the target name).
    if (renamed != walkedPath && !platform::fs::Exists(walkedPath) &&
        platform::fs::Exists(renamed)) {
      path = renamed;
    }
    LOG_DEBUGF("new file name = %s", path.c_str());
  }

  platform::fs::FileStatus fst;
  Error terr = platform::fs::Stat(path, &fst);
  if (terr) {
    LOG_ERRORF("cannot read file times, skipped:%s:%s", path.c_str(), terr.message().c_str());
    addCounter(&LoadProgress::FailedFiles);
    return WalkControl::kContinue;
  }
  // Only regular files are read: a pipe or device would block the run.
  if (!fst.is_regular) {
    LOG_WARNINGF("not a regular file, skipped:%s", path.c_str());
    return WalkControl::kContinue;
  }

  const std::string md5 = util::GetFileMD5Str(path);
  // The digest is the lookup key, so an empty one would make unreadable files look like copies of
  // each other.
  if (md5.empty()) {
    LOG_WARNINGF("cannot read file, skipped:%s", path.c_str());
    addCounter(&LoadProgress::FailedFiles);
    return WalkControl::kContinue;
  }
  const std::string birthText = TimeText(fst.birth_time.tv_sec);
  const std::string modifyTime = TimeText(fst.modify_time.tv_sec);
  // Both texts feed the comparisons and the row below, so an empty one must not get further.
  if (birthText.empty() || modifyTime.empty()) {
    LOG_ERRORF("cannot read file times, skipped:%s", path.c_str());
    addCounter(&LoadProgress::FailedFiles);
    return WalkControl::kContinue;
  }
  // The earlier time wins, because copying can give a file a new birth time while its modify time
  // is kept: born on day 10 and modified on day 3 gives day 3.
  std::string createTime = fst.birth_time.tv_sec < fst.modify_time.tv_sec ? birthText : modifyTime;

  const std::string relPath = WithoutPrefix(path, run.rootPath);
  const std::string thumbPath = GetThumbFilePathAndName(relPath, run.thumbRootPath, md5);
  const std::string fileName = BaseName(path);
  const bool isImage = type.FileAttr == kAttrImage;
  const bool isVideo = type.FileAttr == kAttrVideo;

  if (isImage) {
    // The call clears its outputs first, so a photo that cannot be opened does not inherit the
    // date or position of the one before.
    run.exifErr = getImageFileExifEx(path, &run.pTime, &run.isValid, &run.lat, &run.lng, &run.tw,
                                     &run.tl, &run.orient);
    if (!run.exifErr && !run.pTime.empty()) {
      run.photoTime = util::TransTimeFormat(run.pTime);
      // Only a capture time that reads as a real date-time, and is earlier.
      int cmp = 0;
      if (!run.photoTime.empty() && !util::TimeCompare(run.photoTime, createTime, &cmp) &&
          cmp == 1)
        createTime = run.photoTime;
    }
    // 4000 by 3000 takes the wide box, 3000 by 4000 the upright one. Equal sides, and a size left
    // at 0 by 0 after a failed read, also take the upright box.
    if (run.tw > run.tl) {
      run.tw = kBoxLong;
      run.tl = kBoxShort;
    } else {
      run.tw = kBoxShort;
      run.tl = kBoxLong;
    }
  }

  datalayer::FileInfo rec;
  bool found = false;
  Error lerr = database->IsFileInfoExist(md5, &rec, &found);
  if (lerr) {
    // Unknown is not "not found": inserting now could catalogue the content a
    // second time. The file waits for the next run.
    LOG_ERRORF("cannot look up the digest, skipped:%s:%s", path.c_str(), lerr.message().c_str());
    addCounter(&LoadProgress::FailedFiles);
    return WalkControl::kContinue;
  }

  // Makes a thumbnail: photos by their type's kind, box and orientation,
  // videos by `videoKind` in the landscape box.
  auto makeThumb = [&](const std::string& source, const std::string& dest,
                       int64_t videoKind = kThumbKindVideo) -> Error {
    if (isImage) return TObj.ThumbnailEx(type.FileType, source, run.tw, run.tl, run.orient, dest);
    if (isVideo) return TObj.ThumbnailEx(videoKind, source, kBoxLong, kBoxShort, 0, dest);
    // Audio has no thumbnail; the empty Error counts as success, so callers need not test the kind
    // first.
    return Error();
  };
  // Audio rows store an empty thumbnail path, since no such file is made for them.
  const std::string relThumb =
      (isImage || isVideo) ? WithoutPrefix(thumbPath, run.thumbSetting) : std::string();

  if (found) {
    if (isImage) {
      addCounter(&LoadProgress::TotalImageFiles);
    } else if (isVideo) {
      addCounter(&LoadProgress::TotalVideoFiles);
    } else if (type.FileAttr == kAttrAudio) {
      LOG_DEBUGF("audio file :%s", path.c_str());
      addCounter(&LoadProgress::TotalAudioFiles);
    }

    // The row already describes this file, so at most a missing thumbnail is made again. Ignoring
    // case keeps a path that differs only in its letters' case from being reported as its own
    // duplicate. A file edited in place has a new digest and does not come here.
    if (util::IsFilePathEqualFold(rec.FilePath, path)) {
      if (type.FileThumb == 1 && !util::FileIsExist(rec.ThumbnailPath))
        (void)makeThumb(rec.FilePath, rec.ThumbnailPath);  // the maker logs its failures
      setName(&LoadProgress::ThumbnailFileName, rec.ThumbnailPath);
      return WalkControl::kContinue;
    }

    int cmp = 0;
    // The known row stays if its file still exists and is not newer than this one; cmp is 1 when
    // the first time is earlier. Recorded day 5 against day 7 here is a duplicate; recorded day 7
    // against day 5 moves the row to this file, as does a failed comparison.
    const bool duplicate = util::FileIsExist(rec.FilePath) &&
                           !util::TimeCompare(rec.ModifyTime, modifyTime, &cmp) &&
                           (cmp == 1 || cmp == 0);
    if (duplicate) {
      if (type.FileThumb == 1 && !util::FileIsExist(rec.ThumbnailPath))
        (void)makeThumb(rec.FilePath, rec.ThumbnailPath);  // the maker logs its failures
      setName(&LoadProgress::ThumbnailFileName, rec.ThumbnailPath);
      // "ok" marks the copy the catalogue keeps, "no" the other one.
      run.dfile.UpdateFileItem(md5, {rec.FileName, type.FileAttr, rec.FilePath, "ok"});
      run.dfile.UpdateFileItem(md5, {fileName, type.FileAttr, path, "no"});
      return WalkControl::kContinue;
    }

    // The row is moved before the thumbnail is made, so a failed update leaves no new thumbnail
    // without a row naming it.
    Error uerr = database->UpdateFileInfo(run.rootPathId, run.rootPath, modifyTime, relPath,
                                          relThumb, fileName, md5);
    if (uerr) {
      LOG_ERRORF("%s:%s", path.c_str(), uerr.message().c_str());
      addCounter(&LoadProgress::FailedFiles);
    } else if ((isImage || isVideo) && type.FileThumb == 1) {
      // The thumbnail path follows the file's folder, so one made for the former place may not
      // serve here.
      Error terr2 = makeThumb(path, thumbPath);
      if (terr2) LOG_ERROR(terr2.message());
    } else if (!isImage && !isVideo) {
      LOG_DEBUGF("audio file :%s", path.c_str());
    }
    setName(&LoadProgress::ThumbnailFileName, thumbPath);
    // The marks are the reverse of the duplicate case: the former path gets "no" and the file just
    // walked gets "ok".
    run.dfile.UpdateFileItem(md5, {rec.FileName, type.FileAttr, rec.FilePath, "no"});
    run.dfile.UpdateFileItem(md5, {fileName, type.FileAttr, path, "ok"});
    return WalkControl::kContinue;
  }

  // A new content.
  if (isImage) {
    // Counted before the insert, so a file whose row cannot be written raises both this total and
    // FailedFiles.
    addCounter(&LoadProgress::TotalImageFiles);
  } else if (isVideo) {
    addCounter(&LoadProgress::TotalVideoFiles);
  } else {
    LOG_DEBUGF("audio file :%s", path.c_str());
  }
  int64_t fileId = 0;
  // Validity and position are passed for images only: the run's fields still hold those of the
  // last photo, and a video walked after it would otherwise be stored with them.
  Error ierr = database->InsertFileInfo(
      -1, type.FileTypeId, run.rootPathId, run.rootPath, relPath, relThumb, fileName, 0,
      createTime, modifyTime, static_cast<int64_t>(fst.size), isImage ? run.isValid : 0,
      isImage ? run.lat : 0, isImage ? run.lng : 0, md5, &fileId);
  if (ierr) {
    LOG_ERRORF("%s:%s", path.c_str(), ierr.message().c_str());
    addCounter(&LoadProgress::FailedFiles);
  }
  if (isImage || isVideo) {
    // Without a row nothing would refer to the thumbnail, so none is made.
    if (!ierr) {
      // A new file's thumbnail kind is its type's, for videos too.
      if (type.FileThumb == 1 && !util::FileIsExist(thumbPath))
        (void)makeThumb(path, thumbPath, type.FileType);  // the maker logs its failures
      setName(&LoadProgress::ThumbnailFileName, thumbPath);
    }
  } else {
    addCounter(&LoadProgress::TotalAudioFiles);
  }
  return WalkControl::kContinue;
}

// The getters take no path and read the photo that OpenImage opened last, so the open must come
// first. Results are gathered in locals and handed out at the end; an early return leaves the
// outputs empty and zero.
Error ThumbProcess::getImageFileExifEx(const std::string& path, std::string* date,
                                       int32_t* isValid, int32_t* lat, int32_t* lng,
                                       uint32_t* width, uint32_t* height, uint32_t* orient) {
  *date = std::string();
  *isValid = *lat = *lng = 0;
  *width = *height = *orient = 0;
  Error err = ExivDll.OpenImage(path);
  if (err) {
    LOG_ERROR(err.message());
    return err;
  }
  std::string text;
  err = ExivDll.GetImagePhotoDateTime(&text);
  if (err) return err;
  int32_t v = 0, la = 0, lo = 0;
  // A failed position read is not an error of the photo: its values are taken as they came back.
  (void)ExivDll.GetImageLocation(&v, &la, &lo);
  int64_t w = 0, h = 0, o = 0;
  err = ExivDll.GetImageSize(&w, &h, &o);
  // A failed size read is returned but does not end the call: the position still reaches the
  // caller, which then ignores the capture time because of the error.
  if (err) LOG_ERROR(err.message());
  *date = text;
  *isValid = v;
  *lat = la;
  *lng = lo;
  *width = static_cast<uint32_t>(w);
  *height = static_cast<uint32_t>(h);
  *orient = static_cast<uint32_t>(o);
  return err;
}

// With nothing to report it returns before writing, so a report left by an earlier run stays in
// place. A failed write is only logged, since the rows are already stored by then.
void ThumbProcess::saveDuplicateFileInfo(const duplicateFile& report) {
  if (report.Length() == 0) {
    LOG_DEBUG("dfile.Length() == 0");
    return;
  }
  Error err = WriteDuplicateFileReport(AppCurPath, report);
  if (err) LOG_ERROR(err.message());
}

}  // namespace localfile
