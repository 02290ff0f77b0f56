/*
 * Turns an open file into the capture time and place it records. ReadFileCapture picks a reader by
 * the file's type, gathers the result in a FileFacts and lets CaptureOf draw the capture from it.
 * Images go through the metadata library under one process-wide lock, probed containers through
 * the probe, which does not take that lock. A failed read leaves default values in the facts and
 * the capture is drawn from those, unless a stop was asked for while the probe failed.
 */
#include "localfile/capture.h"

#include <mutex>

#include "filemeta/VideoProbe.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"

namespace localfile {

namespace {

// The metadata library's current image: one open-and-read sequence at a time.
std::mutex& CurrentImageLock() {
  static std::mutex mu;
  return mu;
}

// Only `text` is folded, so `suffix` must be given in lower case. For "a.M4A" and ".m4a" the
// comparison starts at index 5 - 4 = 1.
bool EndsWithFold(const std::string& text, const char* suffix) {
  const std::string s(suffix);
  if (text.size() < s.size()) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = text[text.size() - s.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != s[i]) return false;
  }
  return true;
}

}  // namespace

bool ProbesContainer(const datalayer::FileTypeMatch& type, const std::string& path) {
  if (type.FileAttr == datalayer::FileAttr::kVideo) return true;
  return type.FileAttr == datalayer::FileAttr::kAudio && EndsWithFold(path, ".m4a");
}

PhotoFacts ReadPhotoFacts(Exiv2Dll& exiv, const std::string& libraryPath, const std::string& shownPath) {
  PhotoFacts p;
  // Held until the return, and released too when a LibraryFault passes through.
  std::lock_guard<std::mutex> hold(CurrentImageLock());
  Error err = exiv.OpenImage(libraryPath);
  if (err) {
    LOG_ERRORF("%s: %s", vlog::Quote(shownPath).c_str(), err.message().c_str());
    return p;
  }
  std::string date;
  // Without a date-time read, position and size are not asked for and the facts stay at their
  // defaults.
  if (exiv.GetImagePhotoDateTime(&date)) return p;
  int32_t v = 0, la = 0, lo = 0;
  (void)exiv.GetImageLocation(&v, &la, &lo);  // a failed read keeps what came back
  int64_t w = 0, h = 0, o = 0;
  err = exiv.GetImageSize(&w, &h, &o);
  if (err) LOG_ERROR(err.message());
  // The size read alone decides `ok` here; the date and position are filled in either way.
  p.ok = !err;
  p.date = std::move(date);
  p.isValid = v;
  p.lat = la;
  p.lng = lo;
  p.width = static_cast<uint32_t>(w);
  p.height = static_cast<uint32_t>(h);
  p.orient = static_cast<uint32_t>(o);
  return p;
}

Error ReadContainerFacts(const CaptureReaders& readers, int fd, const std::string& shownPath,
                         ContainerFacts* out, bool* cancelled) {
  *out = ContainerFacts();
  *cancelled = false;
  if (readers.probe.empty()) return Error("the video tool's probe is not set up");
  filemeta::ProbeRun run;
  run.tool = readers.probe;
  run.fd = fd;
  run.shownPath = shownPath;
  run.limitMs = readers.probeLimitMs;
  run.cancel = readers.cancel;
  run.alsoCancel = readers.alsoCancel;
  filemeta::ProbeFacts probe;
  // The flags are looked at only after a failure, so an answer that came in before a stop is still
  // used.
  if (Error err = filemeta::RunProbe(run, &probe)) {
    *cancelled = (readers.cancel != nullptr && readers.cancel->load()) ||
                 (readers.alsoCancel != nullptr && readers.alsoCancel->load());
    return err;
  }
  out->probed = true;
  out->captureTime = probe.captureTime;
  out->hasPlace = probe.hasPlace;
  out->lat = probe.lat;
  out->lng = probe.lng;
  return Error();
}

Error ReadFileCapture(CaptureReaders& readers, int fd, const std::string& shownPath,
                      const datalayer::FileTypeMatch& type, Capture* out) {
  *out = Capture();
  FileFacts f;
  f.type = type;
  if (f.IsImage()) {
    // Descriptor 7 becomes "/proc/self/fd/7", so the library opens the file the caller holds,
    // whatever its name is by now.
    f.photo = ReadPhotoFacts(readers.exiv, "/proc/self/fd/" + std::to_string(fd), shownPath);
  } else if (ProbesContainer(type, shownPath)) {
    bool cancelled = false;
    Error err = ReadContainerFacts(readers, fd, shownPath, &f.container, &cancelled);
    if (cancelled) return Errorf("the capture of %s was not read: %s", vlog::Quote(shownPath).c_str(),
                                 err.message().c_str());
  }
  *out = CaptureOf(f);
  return Error();
}

}  // namespace localfile
