// ThumbObject: makes the PNG thumbnail of one media file with external tools.
//
// A picture goes through the image converter (a JPEG shrunk while it is
// decoded, see toolargs.h); a raw photo's embedded preview is written through
// the raw-photo library (Libraw) and then converted; a video gives one frame
// at one second through the video tool, which scales it into the box itself
// for a PNG destination (for any other, the converter reduces the full frame
// in a second run). Every thumbnail keeps the picture's proportions and fits
// the box the caller gives (the converter's "-resize" rule), except that
// ThumbnailEx boxes every video in the landscape box kVideoBoxWidth x
// kVideoBoxHeight, whatever box the caller passes.
//
// No tool is ever given the source's name: the source is opened (a link in
// its place refused) and handed over as an open file (ToolInput), so every
// name, whatever characters it holds, gets its thumbnail.
//
// A call returns when the tools have ended, so the thumbnail is complete (or
// absent) on return. Every tool writes to a temporary file beside the
// destination, which replaces the destination only when the tool ended with
// status 0; a failed or cut-short output is removed, and an older thumbnail
// stays as it was. The error tells that a tool could not be started or that
// the finished thumbnail could not be moved into place; a tool that ran and
// failed leaves no new thumbnail and no error.
//
// Tools run at a lower CPU priority and in the idle I/O class. A tool that
// passes its time limit (PictureLimitMs for the converter, VideoLimitMs for
// the video tool) is killed and logged, and so is a tool running when
// *Cancel becomes true (the service stopping) or *Stop does (the import run
// that asked for it stops): it leaves no thumbnail, and no tool starts after
// that. The
// first call that writes into a folder removes what tools of an earlier
// process, killed with it, left there in the temporary form.
//
// Copies share the Libraw binding (one library per process) and keep their
// own ProcessState. Calls may overlap: each runs its own child processes and
// touches no shared field but the atomic ProcessState.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "localfile/libraw.h"
#include "localfile/thumbinput.h"
#include "datalayer/records.h"
#include "platform/base/Error.h"

namespace localfile {

class ThumbObject {
 public:
  // The box of every video thumbnail that ThumbnailEx makes.
  static constexpr uint32_t kVideoBoxWidth = 512;
  static constexpr uint32_t kVideoBoxHeight = 384;
  // How long one tool run may take.
  static constexpr int64_t kPictureLimitMs = 120 * 1000;
  static constexpr int64_t kVideoLimitMs = 300 * 1000;
  // ProcessState values.
  static constexpr int kRunning = 1;
  static constexpr int kDone = 3;

  ThumbObject() = default;
  ThumbObject(const ThumbObject& other);
  ThumbObject& operator=(const ThumbObject& other);

  // Binds the raw-photo library's names (nothing is loaded) and stores the
  // two tool paths. Tests may call libraw.Init again to point it elsewhere.
  void Init(const std::string& image_convert, const std::string& video_convert);

  // kImage: a picture; any other kind (kRaw included): a video.
  Error Thumbnail(datalayer::ThumbKind type, const std::string& source, uint32_t width, uint32_t height,
                  const std::string& destination);
  // kImage: a picture turned upright by its EXIF orientation (a HEIF-family
  // picture by its own rotation only, see toolargs.h); kRaw: a raw photo
  // (may throw LibraryFault when the library cannot be loaded); any other
  // kind: a video in the landscape box.
  Error ThumbnailEx(datalayer::ThumbKind type, const std::string& source, uint32_t width, uint32_t height,
                    uint32_t orientation, const std::string& destination);
  // The same from the file the caller holds open as `sourceFd` (it stays
  // open until the call returns): the tools read this very file, whatever
  // now lies at `source`, which names it in messages.
  Error ThumbnailEx(datalayer::ThumbKind type, int sourceFd, const std::string& source, uint32_t width,
                    uint32_t height, uint32_t orientation, const std::string& destination);

  // The preview of a picture (kImage) or a raw photo (kRaw, from its
  // embedded preview) for a viewer that cannot decode the file: a JPEG at
  // `destination` whose long side is at most `longSide`, a smaller picture
  // keeping its size, turned by `orientation` as ThumbnailEx turns it (0:
  // as the converter reads it). Read from the open `sourceFd`, with the
  // bounds and failures of a thumbnail (LastFailure tells why none came).
  Error Preview(datalayer::ThumbKind type, int sourceFd, const std::string& source, uint32_t longSide,
                uint32_t orientation, const std::string& destination);

  Libraw libraw;
  std::atomic<int> ProcessState{0};
  std::string ImageConvert;  // path of the image converter
  std::string VideoConvert;  // path of the video tool
  int64_t PictureLimitMs = kPictureLimitMs;
  int64_t VideoLimitMs = kVideoLimitMs;
  // Threads of each converter run; 0: the converter's own choice (every
  // core). The service sets 1 when its pool runs several tools at once.
  int ConverterThreads = 0;
  const std::atomic<bool>* Cancel = nullptr;  // kills the running tools when true
  const std::atomic<bool>* Stop = nullptr;    // the same, for one import run's copy

  // Why the last Thumbnail or ThumbnailEx call on the calling thread left
  // no new thumbnail, as far as the maker knows (a tool that could not start,
  // failed, passed its limit or was killed; a folder or move that failed);
  // empty when nothing failed. Reset as each call begins.
  static std::string LastFailure();

 private:
  bool isSetUp() const;
  static Error notSetUpError();
  Error mkdirAll(const std::string& destination);
  Error thumbnailFrom(datalayer::ThumbKind type, const ToolInput& source, uint32_t width, uint32_t height,
                      uint32_t orientation, const std::string& destination);
  Error imageThumbnail(const ToolInput& source, uint32_t width, uint32_t height,
                       const std::string& destination);
  // `preview`: a JPEG preview (PictureRun::preview) in place of a thumbnail.
  Error imageThumbnailEx(const ToolInput& source, uint32_t width, uint32_t height,
                         uint32_t orientation, const std::string& destination, bool preview = false);
  // The converter's run for one picture, turned upright by its EXIF
  // orientation (0: as stored).
  Error convertPicture(const ToolInput& source, uint32_t orientation, uint32_t width, uint32_t height,
                       const std::string& destination, bool preview = false);
  Error rawImageThumbnail(const ToolInput& source, uint32_t width, uint32_t height,
                          uint32_t orientation, const std::string& destination, bool asPreview = false);
  Error videoFileScreenshotsEx(const ToolInput& source, uint32_t width, uint32_t height,
                               const std::string& destination);
  // Runs a tool, in `folder` when it is not empty, and waits for it, at most
  // `limitMs`; the tool receives `input` (ToolInput::Arg). A start failure
  // is logged and returned; `succeeded` tells whether the tool ended with
  // status 0 (a tool that failed or was killed is logged, and is no error).
  Error runTool(const std::string& tool, const std::vector<std::string>& args,
                const std::string& folder, int64_t limitMs, const ToolInput& input, bool* succeeded);
  bool cancelled() const;
};

}  // namespace localfile
