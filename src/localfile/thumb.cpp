#include "localfile/thumb.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_set>

#include "localfile/picturehead.h"
#include "localfile/toolargs.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"
#include "platform/process/Spawn.h"

namespace localfile {
namespace {

constexpr char kSeparator = '/';

// A path handed to a tool never reads as an option or a "format:" prefix.
std::string ToolArgPath(const std::string& path) {
  if (path.empty() || path[0] == kSeparator) return path;
  return std::string(".") + kSeparator + path;
}

// The converter writes a picture of several frames (an animated GIF, a
// multi-page TIFF) as "name-0.ext", "name-1.ext", ... instead of the one file
// asked for. These are the names of such frames of `path`.
std::string FrameName(const std::string& path, int frame) {
  const size_t slash = path.rfind(kSeparator);
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(frame) + path.substr(dot);
}

// The first frame becomes the output; the other frames go.
void KeepFirstFrame(const std::string& path) {
  std::error_code ec;
  const std::string first = FrameName(path, 0);
  if (!std::filesystem::is_regular_file(first, ec)) return;
  std::filesystem::rename(first, path, ec);
  for (int i = 1; std::filesystem::remove(FrameName(path, i), ec); ++i) {
  }
}

// Where a tool writes: a temporary name beside the destination, in the same
// folder, so that the move into place is one rename on one file system and a
// thumbnail cut short (a full disk, a killed tool) never reaches the
// destination. The name keeps the destination's extension, by which the
// tools choose the format. Finish moves the output over the destination once
// the tool has succeeded; whatever is left is removed on destruction.
//
// Both tools read a "%" in an output path as a frame-number pattern ("a%d"
// becomes "a0"). The temporary name never holds one; when the folder does,
// the tool runs inside that folder and is given the plain name.
class ToolOutput {
 public:
  explicit ToolOutput(const std::string& destination) : destination_(destination) {
    if (destination.empty()) return;  // no place to write: the tool fails on the empty name
    const size_t slash = destination.rfind(kSeparator);
    const std::string dir = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (ext.find('%') != std::string::npos) ext.clear();
    const std::string temp =
        ".thumb-" + std::to_string(getpid()) + "-" + std::to_string(++counter_) + ext;
    written_ = dir + temp;
    arg_ = ToolArgPath(written_);
    if (dir.find('%') == std::string::npos) return;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(written_, ec);
    if (ec || !std::filesystem::is_directory(full.parent_path(), ec)) return;  // the tool fails as it would
    folder_ = full.parent_path().string();
    arg_ = std::string(".") + kSeparator + temp;
  }
  ~ToolOutput() {
    if (written_.empty()) return;
    std::error_code ec;
    std::filesystem::remove(written_, ec);
    for (int i = 0; std::filesystem::remove(FrameName(written_, i), ec); ++i) {
    }
  }
  ToolOutput(const ToolOutput&) = delete;
  ToolOutput& operator=(const ToolOutput&) = delete;

  const std::string& arg() const { return arg_; }          // what the tool is given
  const std::string& folder() const { return folder_; }    // the tool's working folder, or empty
  const std::string& written() const { return written_; }  // where the tool writes

  // True when the tool wrote its output (a regular file).
  bool Written() const {
    if (written_.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(written_, ec);
  }

  // Moves the output over the destination. A tool that wrote nothing leaves
  // the destination as it was, without an error.
  Error Finish() {
    if (!Written()) return Error();
    std::error_code ec;
    std::filesystem::rename(written_, destination_, ec);
    if (ec) {
      return Errorf("move thumbnail %s into place: %s", vlog::Quote(destination_).c_str(), ec.message().c_str());
    }
    return Error();
  }

 private:
  static inline std::atomic<unsigned> counter_{0};
  std::string destination_;
  std::string arg_;
  std::string folder_;
  std::string written_;
};

// The first failure of the call under way on this thread (LastFailure).
thread_local std::string tLastFailure;

void NoteFailure(const std::string& why) {
  if (tLastFailure.empty()) tLastFailure = why;
}

// Read while static objects are made: the process's start.
const time_t kProcessStart = std::time(nullptr);

// True for the names ToolOutput gives (".thumb-<pid>-<n>" with an extension,
// and the frames "-<k>" of such a name).
bool IsToolOutputName(const std::string& name) {
  static const std::string kPrefix = ".thumb-";
  if (name.rfind(kPrefix, 0) != 0) return false;
  size_t i = kPrefix.size();
  int numbers = 0;
  while (i < name.size() && numbers < 3) {
    const size_t from = i;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    if (i == from) return false;
    ++numbers;
    if (i == name.size() || name[i] == '.') break;
    if (name[i] != '-') return false;
    ++i;
  }
  return numbers >= 2 && (i == name.size() || name[i] == '.');
}

// True for the links "<thumbnail>.png.source[.<ext>]" by which earlier
// versions handed some sources to the converter. None is made any more.
bool IsOldSourceLinkName(const std::string& name) {
  static const std::string kMark = ".png.source";
  const size_t at = name.rfind(kMark);
  if (at == std::string::npos || at == 0) return false;
  const size_t rest = at + kMark.size();
  return rest == name.size() || name[rest] == '.';
}

// Removes, once per folder and process, the tool outputs that an earlier
// process left in `folder` when it was killed: regular files of the
// temporary form modified before this process started. Files of this
// process, and everything else, stay. Symbolic links of the old source-link
// form go as well, whenever they were made.
void RemoveEarlierLeftovers(const std::string& folder) {
  static std::mutex mu;
  static std::unordered_set<std::string> done;
  {
    std::lock_guard<std::mutex> hold(mu);
    if (!done.insert(folder).second) return;
  }
  std::error_code ec;
  std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const bool output = IsToolOutputName(name);
    if (!output && !IsOldSourceLinkName(name)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    if (output ? !S_ISREG(st.st_mode) || st.st_mtime >= kProcessStart : !S_ISLNK(st.st_mode)) continue;
    std::error_code rm;
    if (std::filesystem::remove(it->path(), rm)) {
      LOG_INFOF("removed %s, left by a thumbnail tool of an earlier run", vlog::Quote(it->path().string()).c_str());
    }
  }
}

// Puts the output of a converter run into place: only after the converter
// succeeded, and then as its first frame. A failed move is logged and returned.
Error PlacePicture(bool succeeded, ToolOutput* out) {
  // A failed output, if any, is removed with `out`.
  if (!succeeded || out->written().empty()) return Error();
  KeepFirstFrame(out->written());
  Error err = out->Finish();
  if (err) {
    LOG_ERROR(err.message());
    NoteFailure(err.message());
  }
  return err;
}

// Sets ProcessState to running for the life of one call, then to done; the
// call's failure starts empty.
class StateScope {
 public:
  explicit StateScope(std::atomic<int>* state) : state_(state) {
    state_->store(ThumbObject::kRunning);
    tLastFailure.clear();
  }
  ~StateScope() { state_->store(ThumbObject::kDone); }

 private:
  std::atomic<int>* state_;
};

// Releases a raw-photo handle on every path out of the raw step.
class RawHandle {
 public:
  RawHandle(Libraw* lib, void* handle) : lib_(lib), handle_(handle) {}
  ~RawHandle() { lib_->Libraw_close(handle_); }
  RawHandle(const RawHandle&) = delete;
  RawHandle& operator=(const RawHandle&) = delete;
  void* get() const { return handle_; }

 private:
  Libraw* lib_;
  void* handle_;
};

}  // namespace

ThumbObject::ThumbObject(const ThumbObject& other)
    : libraw(other.libraw),
      ProcessState(other.ProcessState.load()),
      ImageConvert(other.ImageConvert),
      VideoConvert(other.VideoConvert),
      PictureLimitMs(other.PictureLimitMs),
      VideoLimitMs(other.VideoLimitMs),
      ConverterThreads(other.ConverterThreads),
      Cancel(other.Cancel),
      Stop(other.Stop) {}

ThumbObject& ThumbObject::operator=(const ThumbObject& other) {
  if (this != &other) {
    libraw = other.libraw;
    ProcessState.store(other.ProcessState.load());
    ImageConvert = other.ImageConvert;
    VideoConvert = other.VideoConvert;
    PictureLimitMs = other.PictureLimitMs;
    VideoLimitMs = other.VideoLimitMs;
    ConverterThreads = other.ConverterThreads;
    Cancel = other.Cancel;
    Stop = other.Stop;
  }
  return *this;
}

void ThumbObject::Init(const std::string& image_convert, const std::string& video_convert) {
  libraw.Init();
  ImageConvert = image_convert;
  VideoConvert = video_convert;
}

// A maker that Init never reached (start-up left the engine unset) has no
// tools: it refuses before it makes a folder or runs anything.
bool ThumbObject::isSetUp() const { return !ImageConvert.empty() || !VideoConvert.empty(); }

Error ThumbObject::notSetUpError() { return Error("the thumbnail maker is not set up"); }

Error ThumbObject::Thumbnail(datalayer::ThumbKind type, const std::string& source, uint32_t width,
                             uint32_t height, const std::string& destination) {
  if (!isSetUp()) return notSetUpError();
  StateScope state(&ProcessState);
  // A folder that cannot be made is logged here; the tool then fails to write.
  if (Error err = mkdirAll(destination)) {
    LOG_ERROR(err.message());
    NoteFailure(err.message());
  }
  const ToolInput in = ToolInput::Open(source);
  if (type == datalayer::ThumbKind::kImage) return imageThumbnail(in, width, height, destination);
  return videoFileScreenshotsEx(in, width, height, destination);
}

Error ThumbObject::ThumbnailEx(datalayer::ThumbKind type, const std::string& source, uint32_t width,
                               uint32_t height, uint32_t orientation,
                               const std::string& destination) {
  if (!isSetUp()) return notSetUpError();
  return thumbnailFrom(type, ToolInput::Open(source), width, height, orientation, destination);
}

Error ThumbObject::ThumbnailEx(datalayer::ThumbKind type, int sourceFd, const std::string& source,
                               uint32_t width, uint32_t height, uint32_t orientation,
                               const std::string& destination) {
  if (!isSetUp()) return notSetUpError();
  return thumbnailFrom(type, ToolInput::Of(sourceFd, source), width, height, orientation, destination);
}

Error ThumbObject::thumbnailFrom(datalayer::ThumbKind type, const ToolInput& in, uint32_t width,
                                 uint32_t height, uint32_t orientation, const std::string& destination) {
  StateScope state(&ProcessState);
  // A folder that cannot be made is logged here; the tool then fails to write.
  if (Error err = mkdirAll(destination)) {
    LOG_ERROR(err.message());
    NoteFailure(err.message());
  }
  if (type == datalayer::ThumbKind::kImage) return imageThumbnailEx(in, width, height, orientation, destination);
  if (type == datalayer::ThumbKind::kRaw) return rawImageThumbnail(in, width, height, orientation, destination);
  return videoFileScreenshotsEx(in, kVideoBoxWidth, kVideoBoxHeight, destination);
}

Error ThumbObject::Preview(datalayer::ThumbKind type, int sourceFd, const std::string& source, uint32_t longSide,
                           uint32_t orientation, const std::string& destination) {
  if (!isSetUp()) return notSetUpError();
  StateScope state(&ProcessState);
  if (Error err = mkdirAll(destination)) {
    LOG_ERROR(err.message());
    NoteFailure(err.message());
  }
  const ToolInput in = ToolInput::Of(sourceFd, source);
  if (type == datalayer::ThumbKind::kRaw) {
    return rawImageThumbnail(in, longSide, longSide, orientation, destination, /*preview=*/true);
  }
  return imageThumbnailEx(in, longSide, longSide, orientation, destination, /*preview=*/true);
}

Error ThumbObject::mkdirAll(const std::string& destination) {
  if (destination.empty()) return Error("File path is empty");
  size_t cut = destination.rfind(kSeparator);
  if (cut == std::string::npos || cut == 0) return Error();
  std::error_code ec;
  const std::string folder = destination.substr(0, cut);
  std::filesystem::create_directories(folder, ec);
  if (ec) return Errorf("make folder for %s: %s", vlog::Quote(destination).c_str(), ec.message().c_str());
  RemoveEarlierLeftovers(folder);
  return Error();
}

Error ThumbObject::runTool(const std::string& tool, const std::vector<std::string>& args,
                           const std::string& folder, int64_t limitMs, const ToolInput& input,
                           bool* succeeded) {
  *succeeded = false;
  if (cancelled()) {  // the service or the run stops: nothing more starts
    NoteFailure("stopped before " + vlog::Quote(tool) + " ran");
    return Error();
  }
  platform::ProgramOptions options;
  if (input.fd() >= 0) options.pass_fds.push_back(input.fd());
  options.folder = folder;
  options.background = true;
  options.time_limit_ms = limitMs;
  options.cancel = Cancel;
  options.also_cancel = Stop;
  platform::ProgramResult result;
  Error err = platform::RunProgramWith(options, tool, args, &result);
  if (err) {
    LOG_ERROR(err.message());
    NoteFailure(err.message());
    return err;
  }
  *succeeded = result.exited && result.exit_code == 0;
  if (result.timed_out) {
    LOG_ERRORF("%s ran longer than %lld s and was killed, its output is dropped: %s", vlog::Quote(tool).c_str(),
               static_cast<long long>(limitMs / 1000), vlog::Quote(args.empty() ? "" : args.back()).c_str());
    NoteFailure(vlog::Quote(tool) + " ran longer than " + std::to_string(limitMs / 1000) + " s and was killed");
  } else if (result.cancelled) {
    const bool serviceStops = Cancel != nullptr && Cancel->load();
    LOG_WARNINGF("%s was killed as the %s stops, its output is dropped", vlog::Quote(tool).c_str(),
                 serviceStops ? "service" : "import");
    NoteFailure(vlog::Quote(tool) + " was killed as the " + (serviceStops ? "service" : "import") + " stops");
  } else if (!*succeeded) {
    LOG_WARNINGF("%s %s %d on %s, its output is dropped", vlog::Quote(tool).c_str(),
                 result.exited ? "ended with status" : "was ended by signal", result.exit_code,
                 vlog::Quote(input.path()).c_str());
    NoteFailure(vlog::Quote(tool) + (result.exited ? " ended with status " : " was ended by signal ") +
                std::to_string(result.exit_code) + " on " + vlog::Quote(input.path()));
  }
  return Error();
}

bool ThumbObject::cancelled() const {
  return (Cancel != nullptr && Cancel->load()) || (Stop != nullptr && Stop->load());
}

std::string ThumbObject::LastFailure() { return tLastFailure; }

Error ThumbObject::imageThumbnail(const ToolInput& source, uint32_t width, uint32_t height,
                                  const std::string& destination) {
  return convertPicture(source, 0, width, height, destination);
}

Error ThumbObject::imageThumbnailEx(const ToolInput& source, uint32_t width, uint32_t height,
                                    uint32_t orientation, const std::string& destination, bool preview) {
  return convertPicture(source, orientation, width, height, destination, preview);
}

Error ThumbObject::convertPicture(const ToolInput& source, uint32_t orientation, uint32_t width,
                                  uint32_t height, const std::string& destination, bool preview) {
  ToolOutput out(destination);
  PictureRun run;
  run.input = ToolInput::Arg();
  run.output = out.arg();
  run.orientation = orientation;
  run.boxWidth = width;
  run.boxHeight = height;
  run.head = ReadPictureHeadOf(source.fd(), source.path());  // the content tells the format, never the name
  run.threads = ConverterThreads;
  run.preview = preview;
  bool ok = false;
  Error err = runTool(ImageConvert, PictureArgs(run), out.folder(), PictureLimitMs, source, &ok);
  if (err) return err;
  return PlacePicture(ok, &out);
}

Error ThumbObject::videoFileScreenshotsEx(const ToolInput& source, uint32_t width,
                                          uint32_t height, const std::string& destination) {
  // The frame goes to a file of its own beside the destination. For a PNG
  // destination the video tool scales it into the box and writes it as the
  // thumbnail, which then only moves into place; otherwise the picture step
  // reduces the full frame into the destination. When no frame was taken
  // (the tool failed to start or failed), the picture step still runs, on
  // what the destination already holds. A failed start is logged by runTool.
  ToolOutput frame(destination);
  const bool finished = FrameIsThumbnail(destination);
  const std::vector<std::string> args = finished ? VideoFrameArgs(ToolInput::Arg(), width, height, frame.arg())
                                                 : FullFrameArgs(ToolInput::Arg(), frame.arg());
  bool ok = false;
  Error frameErr = runTool(VideoConvert, args, frame.folder(), VideoLimitMs, source, &ok);
  (void)frameErr;  // logged by runTool; the picture step's result is what counts
  if (finished && ok && frame.Written()) {
    Error err = frame.Finish();
    if (err) LOG_ERROR(err.message());
    return err;
  }
  const bool taken = ok && frame.Written();
  const ToolInput picture = ToolInput::Open(taken ? frame.written() : destination, /*quiet=*/!taken);
  Error err = imageThumbnail(picture, width, height, destination);
  if (err) LOG_ERROR(err.message());
  return err;
}

Error ThumbObject::rawImageThumbnail(const ToolInput& source, uint32_t width, uint32_t height,
                                     uint32_t orientation, const std::string& destination, bool asPreview) {
  // A raw photo whose preview cannot be had leaves no thumbnail and no error,
  // as a tool that fails does: each way out says why in the log and in the
  // run's first failure, so the run counts it among the thumbnails not made.
  auto noPreview = [&source](const std::string& why) {
    LOG_WARNINGF("%s: %s, no thumbnail is made", vlog::Quote(source.path()).c_str(), why.c_str());
    NoteFailure(why);
    return Error();
  };
  RawHandle handle(&libraw, libraw.Libraw_init(0));
  if (handle.get() == nullptr) return noPreview("the raw-photo library could not start (libraw_init gave no handle)");
  if (Error err = libraw.Libraw_open_file(handle.get(), source.InProcessPath())) return noPreview(err.message());
  // The writer creates its file before it checks for a preview, so it runs
  // only once a preview has been unpacked. The preview goes to a file of its
  // own beside the destination, removed again when the step is done: a raw
  // photo without a preview, or a preview cut short, leaves an older
  // thumbnail as it was.
  if (Error err = libraw.Libraw_unpack_thumb(handle.get())) {
    return noPreview("the raw photo holds no preview it can give (" + err.message() + ")");
  }
  ToolOutput preview(destination);
  if (Error err = libraw.Libraw_dcraw_thumb_writer(handle.get(), preview.written())) {
    return noPreview("its preview could not be written out (" + err.message() + ")");
  }
  return imageThumbnailEx(ToolInput::Open(preview.written()), width, height, orientation, destination, asPreview);
}

}  // namespace localfile
