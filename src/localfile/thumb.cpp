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

// The converter takes "*", "?" and "[" in the name of a picture it reads as a
// file pattern, so it never opens a photo so named. Such a photo is handed to
// it through a symbolic link of a plain name beside the destination (a folder
// of this service's own), removed again when the step is done.
class ReadableSource {
 public:
  ReadableSource(const std::string& source, const std::string& destination) : path_(source) {
    const size_t slash = source.rfind(kSeparator);
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    if (name.find_first_of("*?[") == std::string::npos) return;
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    if (ext.find_first_of("*?[") != std::string::npos) ext.clear();
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::absolute(source, ec);
    if (ec) return;
    const std::string link = destination + ".source" + ext;
    std::filesystem::remove(link, ec);
    std::filesystem::create_symlink(target, link, ec);
    if (ec) return;
    path_ = link_ = link;
  }
  ~ReadableSource() {
    std::error_code ec;
    if (!link_.empty()) std::filesystem::remove(link_, ec);
  }
  ReadableSource(const ReadableSource&) = delete;
  ReadableSource& operator=(const ReadableSource&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;  // what the converter is given
  std::string link_;  // the link made, or empty
};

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

  // A path the tool reads, made absolute when the tool runs in another folder.
  std::string Source(const std::string& path) const {
    if (folder_.empty()) return ToolArgPath(path);
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path, ec);
    return ec ? ToolArgPath(path) : full.string();
  }

 private:
  static inline std::atomic<unsigned> counter_{0};
  std::string destination_;
  std::string arg_;
  std::string folder_;
  std::string written_;
};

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

// Removes, once per folder and process, the tool outputs that an earlier
// process left in `folder` when it was killed: regular files of the
// temporary form modified before this process started. Files of this
// process, and everything else, stay.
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
    if (!IsToolOutputName(name)) continue;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime >= kProcessStart) continue;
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
  if (err) LOG_ERROR(err.message());
  return err;
}

// Sets ProcessState to running for the life of one call, then to done.
class StateScope {
 public:
  explicit StateScope(std::atomic<int>* state) : state_(state) { state_->store(ThumbObject::kRunning); }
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
      Cancel(other.Cancel) {}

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
  if (Error err = mkdirAll(destination)) LOG_ERROR(err.message());
  if (type == datalayer::ThumbKind::kImage) return imageThumbnail(source, width, height, destination);
  return videoFileScreenshotsEx(source, width, height, destination);
}

Error ThumbObject::ThumbnailEx(datalayer::ThumbKind type, const std::string& source, uint32_t width,
                               uint32_t height, uint32_t orientation,
                               const std::string& destination) {
  if (!isSetUp()) return notSetUpError();
  StateScope state(&ProcessState);
  // A folder that cannot be made is logged here; the tool then fails to write.
  if (Error err = mkdirAll(destination)) LOG_ERROR(err.message());
  if (type == datalayer::ThumbKind::kImage) return imageThumbnailEx(source, width, height, orientation, destination);
  if (type == datalayer::ThumbKind::kRaw) return rawImageThumbnail(source, width, height, orientation, destination);
  return videoFileScreenshotsEx(source, kVideoBoxWidth, kVideoBoxHeight, destination);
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
                           const std::string& folder, int64_t limitMs, bool* succeeded) {
  *succeeded = false;
  if (Cancel != nullptr && Cancel->load()) return Error();  // the service stops: nothing more starts
  platform::ProgramOptions options;
  options.folder = folder;
  options.background = true;
  options.time_limit_ms = limitMs;
  options.cancel = Cancel;
  platform::ProgramResult result;
  Error err = platform::RunProgramWith(options, tool, args, &result);
  if (err) {
    LOG_ERROR(err.message());
    return err;
  }
  *succeeded = result.exited && result.exit_code == 0;
  if (result.timed_out) {
    LOG_ERRORF("%s ran longer than %lld s and was killed, its output is dropped: %s", vlog::Quote(tool).c_str(),
               static_cast<long long>(limitMs / 1000), vlog::Quote(args.empty() ? "" : args.back()).c_str());
  } else if (result.cancelled) {
    LOG_WARNINGF("%s was killed as the service stops, its output is dropped", vlog::Quote(tool).c_str());
  } else if (!*succeeded) {
    LOG_WARNINGF("%s %s %d, its output is dropped", vlog::Quote(tool).c_str(),
                 result.exited ? "ended with status" : "was ended by signal", result.exit_code);
  }
  return Error();
}

Error ThumbObject::imageThumbnail(const std::string& source, uint32_t width, uint32_t height,
                                  const std::string& destination) {
  return convertPicture(source, nullptr, width, height, destination);
}

Error ThumbObject::imageThumbnailEx(const std::string& source, uint32_t width, uint32_t height,
                                    uint32_t orientation, const std::string& destination) {
  const char* angle = nullptr;
  switch (orientation) {
    case 3: angle = "180"; break;
    case 6: angle = "90"; break;
    case 8: angle = "-90"; break;
    default: break;
  }
  return convertPicture(source, angle, width, height, destination);
}

Error ThumbObject::convertPicture(const std::string& source, const char* angle, uint32_t width,
                                  uint32_t height, const std::string& destination) {
  ReadableSource from(source, destination);
  ToolOutput out(destination);
  PictureRun run;
  run.input = out.Source(from.path());
  run.output = out.arg();
  run.angle = angle;
  run.boxWidth = width;
  run.boxHeight = height;
  run.head = ReadPictureHead(source);  // the content tells the format, never the name
  run.threads = ConverterThreads;
  bool ok = false;
  Error err = runTool(ImageConvert, PictureArgs(run), out.folder(), PictureLimitMs, &ok);
  if (err) return err;
  return PlacePicture(ok, &out);
}

Error ThumbObject::videoFileScreenshotsEx(const std::string& source, uint32_t width,
                                          uint32_t height, const std::string& destination) {
  // The frame goes to a file of its own beside the destination. For a PNG
  // destination the video tool scales it into the box and writes it as the
  // thumbnail, which then only moves into place; otherwise the picture step
  // reduces the full frame into the destination. When no frame was taken
  // (the tool failed to start or failed), the picture step still runs, on
  // what the destination already holds. A failed start is logged by runTool.
  ToolOutput frame(destination);
  const bool finished = FrameIsThumbnail(destination);
  const std::vector<std::string> args = finished ? VideoFrameArgs(frame.Source(source), width, height, frame.arg())
                                                 : FullFrameArgs(frame.Source(source), frame.arg());
  bool ok = false;
  Error frameErr = runTool(VideoConvert, args, frame.folder(), VideoLimitMs, &ok);
  (void)frameErr;  // logged by runTool; the picture step's result is what counts
  if (finished && ok && frame.Written()) {
    Error err = frame.Finish();
    if (err) LOG_ERROR(err.message());
    return err;
  }
  const std::string& picture = ok && frame.Written() ? frame.written() : destination;
  Error err = imageThumbnail(picture, width, height, destination);
  if (err) LOG_ERROR(err.message());
  return err;
}

Error ThumbObject::rawImageThumbnail(const std::string& source, uint32_t width, uint32_t height,
                                     uint32_t orientation, const std::string& destination) {
  RawHandle handle(&libraw, libraw.Libraw_init(0));
  if (handle.get() == nullptr) return Error();
  // A raw photo that cannot be opened has no preview to read: like a tool
  // that fails, it leaves no thumbnail and no error, only the log line.
  if (Error err = libraw.Libraw_open_file(handle.get(), source)) {
    LOG_WARNINGF("%s: %s, no thumbnail is made", vlog::Quote(source).c_str(), err.message().c_str());
    return Error();
  }
  // The writer creates its file before it checks for a preview, so it runs
  // only once a preview has been unpacked. The preview goes to a file of its
  // own beside the destination, removed again when the step is done: a raw
  // photo without a preview, or a preview cut short, leaves an older
  // thumbnail as it was.
  if (libraw.Libraw_unpack_thumb(handle.get())) return Error();
  ToolOutput preview(destination);
  if (libraw.Libraw_dcraw_thumb_writer(handle.get(), preview.written())) return Error();
  return imageThumbnailEx(preview.written(), width, height, orientation, destination);
}

}  // namespace localfile
