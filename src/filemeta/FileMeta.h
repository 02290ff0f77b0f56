// FileMeta: what the camera recorded of one catalogued file, read from the
// file itself when someone asks (the web gallery's viewer, vlctl show): for
// a photo (raw photos too) the make, model, lens, exposure time, aperture,
// ISO, focal length, pixel size, orientation and place through the metadata
// library; for a video or a sound its length, and a video's pixel size,
// through the video tool's probe.
//
// The file is opened as the gallery sends originals: below its root path
// with no link followed on the way (platform::fs::OpenFileBelow), or, for a
// file of no known root, with no link in its own place. The library reads
// the open file ("/proc/self/fd/N"); the probe receives it as descriptor 3.
//
// Answers: kRead with the values shown as texts (MetaText.h; empty where the
// file records nothing), kNotRead with a sentence for people when the file
// cannot be opened or read, kNoFile for an id that names no file. An Error
// only for a failure of the catalogue. The import's busy rule does not
// apply: reading a file changes nothing.
//
// Bounds: at most `maxProbes` probes run at once; a request waits at most
// `probeWaitMs` for one, then answers kNotRead ("busy"). Each probe is
// killed after `probeLimitMs`, or when the service stops (`cancel`).
// Thread-safe: any thread may call Read; the only state is the probe count.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "datalayer/records.h"
#include "filemeta/VideoProbe.h"
#include "localfile/exivdll.h"
#include "platform/base/Error.h"
#include "platform/base/Mutex.h"

namespace datalayer {
class VelmoraDB;
}

namespace filemeta {

enum class MetaAnswer { kRead, kNotRead, kNoFile };

// What was read, as texts to show. Numbers beside them for scripts.
struct FileFacts {
  MetaAnswer answer = MetaAnswer::kRead;
  std::string why;   // kNotRead: why, in words for people
  bool missing = false;  // kNotRead because nothing lies at the file's path
  std::string kind;  // "photo", "video", "audio", "file"
  std::string make, model, lens;
  std::string exposure, aperture, iso, focalLength;
  uint32_t width = 0, height = 0;
  std::string pixelSize;
  uint32_t orientation = 0;
  std::string orientationText;
  bool hasPlace = false;
  int32_t lat = 0, lon = 0;  // millionths of a degree
  std::string place, placeLink;
  int64_t lengthMs = -1;     // -1: not known
  std::string length;
  // The capture time the file records ("YYYY-MM-DD hh:mm:ss"; empty: none):
  // a photo's, or a video's or sound's container's.
  std::string captureTime;
  // Where the catalogue's date of the file came from (DateSourceOf).
  std::string dateSource;
};

// Where a file's date `createTime` came from: "photo" (a photo) or
// "container" (a video or a sound) when it is the capture time the file
// records, "file time" when it is one of the file's own times (its creation
// or modification, `birthText`, `modifyText`), else empty: a date a person
// or a phone set.
std::string DateSourceOf(const std::string& createTime, const std::string& captureTime, const std::string& birthText,
                         const std::string& modifyText, bool photo);

// Which reader serves a file of `attr`.
enum class Reader { kPhoto, kProbe, kNone };
Reader ReaderFor(datalayer::FileAttr attr);

// The facts of a photo from what the library read.
FileFacts PhotoFacts(const localfile::CameraTags& tags);

struct FileMetaSetUp {
  localfile::Exiv2Dll exiv;       // shares the library's handles with every copy
  std::string probe;              // the probe's path; empty: videos are not read
  int64_t probeLimitMs = 10000;
  int maxProbes = 2;
  int64_t probeWaitMs = 2000;
  const std::atomic<bool>* cancel = nullptr;  // raised when the service stops
};

class FileMeta {
 public:
  FileMeta(datalayer::VelmoraDB& db, FileMetaSetUp setUp) : db_(db), setUp_(std::move(setUp)) {}
  FileMeta(const FileMeta&) = delete;
  FileMeta& operator=(const FileMeta&) = delete;

  Error Read(int64_t fileId, FileFacts* out);

 private:
  void readPhoto(int fd, const std::string& path, FileFacts* out);
  void readProbe(int fd, const std::string& path, FileFacts* out);
  // Waits for a free probe; false when none came free in time.
  bool takeProbe();
  void giveProbe();

  datalayer::VelmoraDB& db_;
  const FileMetaSetUp setUp_;
  platform::Mutex mu_;
  platform::CondVar freed_;
  int running_ GUARDED_BY(mu_) = 0;
};

}  // namespace filemeta
