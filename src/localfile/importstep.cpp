/*
 * Works out how a file relates to the catalogue, how it is dated and which thumbnail it needs,
 * from values passed in, and returns plain values for the caller to act on. DecideFile picks the
 * outcome and has Job fill in the thumbnail work, with photo boxes from ChooseThumbBox. Dates come
 * from ChooseCreateTime, which takes the capture time from CaptureOf; DecideReread uses the same
 * pair, so a first import and a reread follow one dating rule.
 */
#include "localfile/importstep.h"

#include "util/fileutil.h"
#include "util/timeutil.h"

namespace localfile {

namespace {

// The thumbnail job for `source` into `destination`: photos by their type's
// kind, box and orientation; videos by `videoKind` (the maker boxes every
// video in the landscape box).
ThumbJob Job(const FileFacts& f, const std::string& source, const std::string& destination,
             datalayer::ThumbKind videoKind) {
  ThumbJob job;
  job.source = source;
  job.destination = destination;
  if (f.IsImage()) {
    job.kind = f.type.FileType;
    // The box follows the stored width and height alone. Orientation is only handed on, so a 4000
    // x 3000 photo gets 512 x 384 whatever its orient value.
    ChooseThumbBox(f.photo.width, f.photo.height, &job.width, &job.height);
    job.orientation = f.photo.orient;
  } else {
    job.kind = videoKind;
    job.width = kBoxLong;
    job.height = kBoxShort;
  }
  return job;
}

bool MakesThumbnails(const FileFacts& f) {
  return (f.IsImage() || f.IsVideo()) && f.type.FileThumb == 1;
}

// True when the catalogued copy stays: it exists and was modified earlier
// than this file or in the same second.
bool CatalogedCopyStays(const FileFacts& f, const CatalogueRow& row) {
  if (!row.fileExists) return false;
  int cmp = 0;
  // cmp is 1 when the first time is the earlier one. Times that cannot be compared count as not
  // staying, which sends the file on to kMoved.
  return !util::TimeCompare(row.rec.ModifyTime, f.modifyText, &cmp) && (cmp == 1 || cmp == 0);
}

}  // namespace

void ChooseThumbBox(uint32_t width, uint32_t height, uint32_t* boxWidth, uint32_t* boxHeight) {
  // A square counts as portrait: 1000 x 1000 gives 384 x 512.
  const bool landscape = width > height;
  *boxWidth = landscape ? kBoxLong : kBoxShort;
  *boxHeight = landscape ? kBoxShort : kBoxLong;
}

namespace {

bool RealDateTime(const std::string& text) {
  int cmp = 0;
  // Comparing the text with itself only tests whether TimeCompare accepts it; the order in cmp is
  // ignored.
  return !text.empty() && !util::TimeCompare(text, text, &cmp);
}

}  // namespace

Capture CaptureOf(const FileFacts& f) {
  Capture c;
  if (f.IsImage()) {
    // The position is taken over even when photo.ok is false; that flag gates the date only.
    c.isValid = f.photo.isValid;
    c.lat = f.photo.lat;
    c.lng = f.photo.lng;
    if (f.photo.ok && !f.photo.date.empty()) {
      std::string t = util::TransTimeFormat(f.photo.date);
      if (RealDateTime(t)) {
        c.source = CaptureSource::kPhoto;
        c.time = std::move(t);
      }
    }
    return c;
  }
  // Place and time are taken independently, so a video may yield either one alone. Containers
  // carry no validity number, hence the fixed 1.
  if (f.container.hasPlace) {
    c.isValid = 1;
    c.lat = f.container.lat;
    c.lng = f.container.lng;
  }
  if (RealDateTime(f.container.captureTime)) {
    c.source = CaptureSource::kContainer;
    c.time = f.container.captureTime;
  }
  return c;
}

std::string ChooseCreateTime(const std::string& fileTime, const Capture& capture) {
  // Only a capture time that reads as a real date-time, and is earlier.
  int cmp = 0;
  // An equal or later capture time loses: with a file time of 2020-05-02 10:00:00, a capture in
  // 2019 is chosen and one in 2021 is not.
  if (!capture.time.empty() && !util::TimeCompare(capture.time, fileTime, &cmp) && cmp == 1) return capture.time;
  return fileTime;
}

std::string ChooseCreateTime(const FileFacts& f) {
  return ChooseCreateTime(f.birthSec < f.modifySec ? f.birthText : f.modifyText, CaptureOf(f));
}

FilePlace PlaceOf(const FileFacts& f) {
  const Capture c = CaptureOf(f);
  return FilePlace{c.isValid, c.lat, c.lng};
}

RereadDecision DecideReread(const FileFacts& f, const datalayer::FileInfo& rec) {
  RereadDecision d;
  const auto ownTime = [&f](const std::string& t) { return t == f.birthText || t == f.modifyText; };
  if (ownTime(rec.CreateTime)) {
    std::string chosen = ChooseCreateTime(f);
    // ChooseCreateTime falls back to a file time when no earlier capture exists. Filtering that
    // out keeps a row dated by birthText from being switched to modifyText.
    if (!ownTime(chosen) && chosen != rec.CreateTime) d.createTime = std::move(chosen);
  }
  const FilePlace place = PlaceOf(f);
  if (rec.Lat == 0 && rec.Long == 0 && place.Known()) {
    d.setPlace = true;
    d.place = place;
  }
  return d;
}

LoadCounter OutcomeCounter(FileOutcome outcome, const FileFacts& f) {
  switch (outcome) {
    case FileOutcome::kNew:
      return f.IsImage()   ? &LoadProgress::NewImageFiles
             : f.IsVideo() ? &LoadProgress::NewVideoFiles
                           : &LoadProgress::NewAudioFiles;
    case FileOutcome::kSame:
      return &LoadProgress::AlreadyCatalogued;
    case FileOutcome::kDuplicate:
      return &LoadProgress::Duplicates;
    case FileOutcome::kMoved:
      return &LoadProgress::MovedFiles;
    case FileOutcome::kDeleted:
      return nullptr;
  }
  return nullptr;
}

FileDecision DecideFile(const FileFacts& f, const CatalogueRow& row) {
  FileDecision d;
  // This must come first, because the type and paths tested below are not gathered for such a
  // file.
  if (f.deletedThisRun) {
    d.outcome = FileOutcome::kDeleted;
    return d;
  }
  const bool media = f.IsImage() || f.IsVideo();

  if (!row.found) {
    d.outcome = FileOutcome::kNew;
    d.counter = f.IsImage()   ? &LoadProgress::TotalImageFiles
                : f.IsVideo() ? &LoadProgress::TotalVideoFiles
                              : &LoadProgress::TotalAudioFiles;
    d.createTime = ChooseCreateTime(f);
    if (media) {
      // A new file's thumbnail kind is its type's, for videos too.
      d.thumb = Job(f, f.path, f.thumbPath, f.type.FileType);
      d.thumb.due = MakesThumbnails(f) && !f.thumbExists;
      d.thumbnailName = f.thumbPath;
      d.nameNeedsWrite = true;
    }
    return d;
  }

  if (f.IsImage()) {
    d.counter = &LoadProgress::TotalImageFiles;
  } else if (f.IsVideo()) {
    // For a catalogued file audio is tested explicitly, so another kind grows no total here, while
    // new content of another kind counts as audio.
    d.counter = &LoadProgress::TotalVideoFiles;
  } else if (f.type.FileAttr == datalayer::FileAttr::kAudio) {
    d.counter = &LoadProgress::TotalAudioFiles;
  }
  const datalayer::FileInfo& rec = row.rec;

  const bool same = util::IsFilePathEqualFold(rec.FilePath, f.path);
  // The path test goes first, so a file at its catalogued path is kSame even when the times cannot
  // be compared.
  if (same || CatalogedCopyStays(f, row)) {
    d.outcome = same ? FileOutcome::kSame : FileOutcome::kDuplicate;
    if (media) {
      // A catalogued video's thumbnail is remade as a video, whatever its type's kind.
      d.thumb = Job(f, rec.FilePath, rec.ThumbnailPath, datalayer::ThumbKind::kVideo);
      d.thumb.due = MakesThumbnails(f) && !row.thumbExists;
    }
    d.thumbnailName = rec.ThumbnailPath;
    if (!same) {
      d.report.push_back({rec.FileName, f.type.FileAttr, rec.FilePath, "ok"});
      d.report.push_back({f.fileName, f.type.FileAttr, f.path, "no"});
    }
    return d;
  }

  // Reached when the catalogued file is gone, is newer than this one, or has a time that cannot be
  // compared. A record modified at 12:00 gives way to a copy modified at 11:00.
  d.outcome = FileOutcome::kMoved;
  if (media) {
    d.thumb = Job(f, f.path, f.thumbPath, datalayer::ThumbKind::kVideo);
    d.thumb.due = MakesThumbnails(f);
  }
  d.thumbnailName = f.thumbPath;
  d.report.push_back({rec.FileName, f.type.FileAttr, rec.FilePath, "no"});
  d.report.push_back({f.fileName, f.type.FileAttr, f.path, "ok"});
  return d;
}

}  // namespace localfile
