/*
 * Turns a file id into facts to show: Read looks up the catalogue record, picks a reader by the
 * file's type, opens the file once and hands the open descriptor to the photo or the probe reader.
 * The readers fill the caller's FileFacts, and trouble with the file itself becomes a kNotRead
 * answer instead of an Error. Photo reads run without a limit here, while probes share a counted
 * set of slots guarded by mu_. The date's source is worked out last, because it compares the
 * catalogue's date with the capture time just read.
 */
#include "filemeta/FileMeta.h"

#include <chrono>
#include <vector>

#include "datalayer/database.h"
#include "filemeta/MetaText.h"
#include "filemeta/VideoProbe.h"
#include "platform/fs/BelowRoot.h"
#include "platform/fs/File.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Log.h"
#include "platform/fs/FileSystem.h"
#include "platform/log/Quote.h"
#include "util/timeutil.h"

namespace filemeta {

namespace {

// The root path the file lies below, or empty when it names none.
std::string RootOf(datalayer::VelmoraDB& db, const datalayer::FileInfo& f) {
  for (const datalayer::RootPath& root : db.GetFileRootPaths()) {
    if (root.FileLoadPathId != f.RootPathId) continue;
    const std::string& r = root.RFilePath;
    // The path must be longer than the root and begin with it; otherwise the result is empty, and
    // Read then opens the path without a root.
    if (r.empty() || f.FilePath.size() <= r.size() || f.FilePath.compare(0, r.size(), r) != 0) return "";
    return r;
  }
  return "";
}

void NotRead(FileFacts* out, std::string why) {
  out->answer = MetaAnswer::kNotRead;
  out->why = std::move(why);
}

}  // namespace

Reader ReaderFor(datalayer::FileAttr attr) {
  switch (attr) {
    case datalayer::FileAttr::kImage:
      return Reader::kPhoto;
    case datalayer::FileAttr::kVideo:
    case datalayer::FileAttr::kAudio:
      return Reader::kProbe;
    default:
      return Reader::kNone;
  }
}

FileFacts PhotoFacts(const localfile::CameraTags& t) {
  using localfile::CameraTags;
  FileFacts f;
  f.kind = "photo";
  // A value is copied only when its Has bit is set, so an absent tag keeps the empty or zero
  // default of FileFacts.
  if (t.Has(CameraTags::kMake)) f.make = ShownText(t.make);
  if (t.Has(CameraTags::kModel)) f.model = ShownText(t.model);
  if (t.Has(CameraTags::kLens)) f.lens = ShownText(t.lens);
  if (t.Has(CameraTags::kExposure)) f.exposure = ExposureText(t.exposureNum, t.exposureDen);
  if (t.Has(CameraTags::kFNumber)) f.aperture = ApertureText(t.fNumberNum, t.fNumberDen);
  if (t.Has(CameraTags::kIso) && t.iso > 0) f.iso = std::to_string(t.iso);
  if (t.Has(CameraTags::kFocal)) f.focalLength = FocalText(t.focalNum, t.focalDen);
  if (t.Has(CameraTags::kSize)) {
    f.width = t.width, f.height = t.height;
    f.pixelSize = PixelSizeText(t.width, t.height);
  }
  if (t.Has(CameraTags::kOrientation)) {
    f.orientation = t.orientation;
    f.orientationText = OrientationText(t.orientation);
  }
  if (t.Has(CameraTags::kDateTime)) f.captureTime = util::TransTimeFormat(t.datetime);
  if (t.Has(CameraTags::kPosition)) {
    f.hasPlace = true;
    f.lat = t.latitude, f.lon = t.longitude;
    f.place = PlaceText(t.latitude, t.longitude);
    f.placeLink = PlaceLink(t.latitude, t.longitude);
  }
  return f;
}

std::string DateSourceOf(const std::string& createTime, const std::string& captureTime, const std::string& birthText,
                         const std::string& modifyText, bool photo) {
  if (createTime.empty()) return "";
  // The capture time is compared first, so it wins when a file time is the same. The check for an
  // empty date above keeps two empty texts from counting as a match.
  if (createTime == captureTime) return photo ? "photo" : "container";
  if (createTime == birthText || createTime == modifyText) return "file time";
  return "";
}

Error FileMeta::Read(int64_t fileId, FileFacts* out) {
  *out = FileFacts();
  // The record with its type's kind, paths joined to the root.
  std::vector<datalayer::FileInfo> records;
  if (Error err = db_.GetFileRecords({fileId}, &records)) return err;
  if (records.empty()) {
    out->answer = MetaAnswer::kNoFile;
    out->why = "no file has the id " + std::to_string(fileId);
    return Error();
  }
  const datalayer::FileInfo& f = records.front();
  out->kind = datalayer::FileAttrWord(f.FileAttr);
  // The type decides before anything is opened, so a file of another kind costs no disk access.
  const Reader reader = ReaderFor(f.FileAttr);
  if (reader == Reader::kNone) {
    NotRead(out, "this kind of file records no camera details");
    return Error();
  }
  platform::fs::File file;
  const std::string root = RootOf(db_, f);
  Error oerr = f.FilePath.empty() ? Error("no path")
               : root.empty()     ? platform::fs::File::OpenForReading(f.FilePath, &file)
                                  : platform::fs::OpenFileBelow(root, f.FilePath, &file);
  if (oerr) {
    LOG_INFOF("file details of %lld: %s", static_cast<long long>(fileId), oerr.message().c_str());
    // Only a path at which nothing exists sets `missing`; a file that exists but fails to open
    // gets the more general sentence.
    if (!f.FilePath.empty() && !platform::fs::Exists(f.FilePath)) {
      NotRead(out, "not found at " + f.FilePath);
      out->missing = true;
    } else {
      NotRead(out, "the file cannot be opened on the disk (it may have been moved or deleted)");
    }
    return Error();
  }
  // Kept aside because readPhoto replaces the whole of `*out`, including the kind, with what
  // PhotoFacts builds.
  const std::string kind = out->kind;
  if (reader == Reader::kPhoto) {
    readPhoto(file.fd(), f.FilePath, out);
  } else {
    readProbe(file.fd(), f.FilePath, out);
  }
  out->kind = kind;
  platform::fs::FileStatus st;
  // An Error tests true on failure, so `!` here means the status was read. Without it the source
  // stays empty and the answer is still kRead.
  if (out->answer == MetaAnswer::kRead && !platform::fs::StatOpen(file.fd(), f.FilePath, &st)) {
    out->dateSource = DateSourceOf(f.CreateTime, out->captureTime, util::LocalTimeText(st.birth_time.tv_sec),
                                   util::LocalTimeText(st.modify_time.tv_sec), reader == Reader::kPhoto);
  }
  return Error();
}

void FileMeta::readPhoto(int fd, const std::string& path, FileFacts* out) {
  localfile::CameraTags tags;
  localfile::Exiv2Dll exiv = setUp_.exiv;  // a copy shares the library's handles
  if (Error err = exiv.ReadCamera("/proc/self/fd/" + std::to_string(fd), &tags)) {
    LOG_INFOF("camera details of %s: %s", vlog::Quote(path).c_str(), err.message().c_str());
    NotRead(out, "the photo's details cannot be read (not a format the metadata library knows, or damaged)");
    return;
  }
  *out = PhotoFacts(tags);
}

void FileMeta::readProbe(int fd, const std::string& path, FileFacts* out) {
  if (setUp_.probe.empty()) return NotRead(out, "the video tool is not set up");
  // A slot taken here must be given back on every path. A return added between this line and
  // giveProbe would lose it for good, and after maxProbes such losses each later request would be
  // answered "busy".
  if (!takeProbe()) return NotRead(out, "the video tool is busy; try again in a moment");
  ProbeRun run;
  run.tool = setUp_.probe;
  run.fd = fd;
  run.shownPath = path;
  run.limitMs = setUp_.probeLimitMs;
  run.cancel = setUp_.cancel;
  ProbeFacts probe;
  Error err = RunProbe(run, &probe);
  // Given back before the error is looked at, so a failed probe frees its slot too.
  giveProbe();
  if (err) return NotRead(out, err.message());
  if (probe.lengthMs >= 0) {
    out->lengthMs = probe.lengthMs;
    out->length = LengthText(probe.lengthMs);
  }
  // ParseProbe sets both sides to 0 when either is unusable, so testing the width is enough.
  if (probe.width > 0) {
    out->width = probe.width, out->height = probe.height;
    out->pixelSize = PixelSizeText(probe.width, probe.height);
  }
  out->captureTime = probe.captureTime;
  if (probe.hasPlace) {
    out->hasPlace = true;
    out->lat = probe.lat, out->lon = probe.lng;
    out->place = PlaceText(probe.lat, probe.lng);
    out->placeLink = PlaceLink(probe.lat, probe.lng);
  }
}

bool FileMeta::takeProbe() {
  using Clock = std::chrono::steady_clock;
  // One deadline for the whole wait, fixed before the lock is taken: time spent getting the mutex
  // counts, and waking without a free slot does not start the wait afresh.
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(setUp_.probeWaitMs);
  platform::MutexLock hold(mu_);
  while (running_ >= setUp_.maxProbes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    // The cast drops parts of a millisecond, so less than 1 ms left counts as time up. The slot
    // count is tested before the time, so a free slot is taken even with a wait of 0.
    if (left.count() <= 0) return false;
    freed_.WaitFor(mu_, left);
  }
  ++running_;
  return true;
}

void FileMeta::giveProbe() {
  {
    platform::MutexLock hold(mu_);
    --running_;
  }
  // One slot came free, so one waiter is woken, after the lock is released so that it need not
  // block on it at once.
  freed_.NotifyOne();
}

}  // namespace filemeta
