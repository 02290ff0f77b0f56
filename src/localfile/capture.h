// Reading what a file records of its capture, as an import reads it: a
// photo's metadata (date-time, position, size, orientation) through the
// metadata library, a video's container (and a QuickTime sound's: ".m4a")
// through the video tool's probe. The import gathers its facts with these;
// uploads and the re-dating of catalogued files read a file's capture with
// ReadFileCapture, so that every path dates a file by one rule
// (CaptureOf and ChooseCreateTime in importstep.h).
//
// The metadata library keeps one current image: the photo reads here hold
// one process-wide lock from the open to the last read, so reads from
// several threads never mix. The probe runs with its bounds (VideoProbe.h):
// time limit, output cap, nice, the file passed as an open descriptor.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "datalayer/records.h"
#include "localfile/exivdll.h"
#include "localfile/importstep.h"
#include "platform/base/Error.h"

namespace localfile {

// The probe's time limit per file.
inline constexpr int64_t kCaptureProbeLimitMs = 10000;

struct CaptureReaders {
  Exiv2Dll exiv;      // photos; shares the library's handles with every copy
  std::string probe;  // the probe's path; empty: no container is read
  int64_t probeLimitMs = kCaptureProbeLimitMs;
  const std::atomic<bool>* cancel = nullptr;      // the service stops: the probe is killed
  const std::atomic<bool>* alsoCancel = nullptr;  // a second such flag
};

// True when a file of `type` at `path` has a container the probe reads:
// every video, and of the sounds only the QuickTime family (".m4a"): a
// song's year is no capture time.
bool ProbesContainer(const datalayer::FileTypeMatch& type, const std::string& path);

// A photo's metadata as the import reads it: open, date-time, position,
// then size and orientation. `libraryPath` is what the library opens
// ("/proc/self/fd/N" for an open file), `shownPath` names it in the log.
// Failures are logged as the import logs them; a missing library throws
// LibraryFault.
PhotoFacts ReadPhotoFacts(Exiv2Dll& exiv, const std::string& libraryPath, const std::string& shownPath);

// The container's facts by the probe. An error when the probe gave no
// answer (missing, too slow, failed, cut short); `*cancelled` tells the
// last apart: a file whose probe a stop cut short is not dated by it.
Error ReadContainerFacts(const CaptureReaders& readers, int fd, const std::string& shownPath,
                         ContainerFacts* out, bool* cancelled);

// The capture time and place the create-time rule takes for the file open at
// `fd` (named `shownPath` in the log), read by its kind: photos through the
// library, probed containers through the probe, nothing for other files.
// An error only when the probe was cut short by a cancel flag; a file that
// records nothing, or that cannot be read, gives an empty capture. A missing
// metadata library throws LibraryFault.
Error ReadFileCapture(CaptureReaders& readers, int fd, const std::string& shownPath,
                      const datalayer::FileTypeMatch& type, Capture* out);

}  // namespace localfile
