/*
 * Keeps the service's settings in memory behind one mutex. InitCfgFile parses the settings file
 * into config_ and copies the two folder paths into fields of their own; the other options are
 * looked up in config_ at each call. While config_ is empty, before InitCfgFile or after a failed
 * read, option getters return their fallbacks and saving fails. A changed folder path reaches the
 * disk in three steps: its setter, SaveConfValue, then Flush. Methods ending in Locked expect mu_
 * to be held already.
 */
#include "process/SvcConf.h"

#include <cctype>

#include <vector>

#include "platform/ini/IniFile.h"
#include "platform/log/Log.h"
#include "platform/log/Quote.h"

namespace process {

namespace {
constexpr const char* kMain = "Main";
}

// These paths are relative, so they depend on the working directory of the process. They do not
// come from the settings file.
void SvcConf::InitValue() {
  platform::MutexLock hold(mu_);
  imageConvert_ = "./bin/convert.exe ";
  videoConvert_ = "./bin/ffmpeg.exe ";
  dbPath_ = "./dat/";
}

Error SvcConf::InitCfgFile(const std::string& path) {
  platform::MutexLock hold(mu_);
  // Set before the read, so FileName gives the path even when reading fails.
  fileName_ = path;
  // A write cut short by a kill leaves its temporary file beside the settings
  // file, which itself stays whole; start-up drops such leftovers.
  std::vector<std::string> removed;
  Error cleanup = platform::ini::RemoveWriteLeftovers(path, &removed);
  for (const std::string& name : removed)
    LOG_WARNINGF("removed leftover temporary settings file %s", vlog::Quote(name).c_str());
  // A failed clean-up is only logged; the settings are read all the same.
  if (cleanup) LOG_WARNINGF("Fail to remove leftover temporary settings files: %s", cleanup.message().c_str());
  platform::ini::IniDocument doc;
  if (Error err = platform::ini::ReadIniFile(path, &doc)) {
    // Drops any document from an earlier call, so a failed read cannot leave old options in use
    // under the new file name. The cause goes to the log only; the caller gets the general error
    // of readConfValueLocked.
    config_.reset();
    LOG_ERRORF("Fail to InitCfgFile %s", err.message().c_str());
  } else {
    config_ = std::move(doc);
  }
  return readConfValueLocked();
}

Error SvcConf::readConfValue() {
  platform::MutexLock hold(mu_);
  return readConfValueLocked();
}

Error SvcConf::readConfValueLocked() {
  if (!config_) {
    LOG_ERROR("Fail to readConfValue...");
    return Error("Fail to readConfValue...");
  }
  const platform::ini::IniDocument& doc = *config_;
  // On failure the target keeps the value it had, and only the log shows an empty one.
  auto readOne = [&doc](const char* option, std::string* target) {
    std::string value;
    Error err = doc.GetString(kMain, option, &value);
    if (err) value.clear();
    LOG_DEBUGF("%s %s", option, vlog::Quote(value).c_str());
    if (err) {
      LOG_ERRORF("Fail to readConfValue %s", err.message().c_str());
    } else {
      *target = value;
    }
    return err;
  };
  Error first = readOne("ThumbRootPath", &thumbRootPath_);
  Error second = readOne("UploadPath", &uploadPath_);
  // Both options are read even if the first fails. When both fail, the error for UploadPath is
  // returned and the other is found only in the log.
  return second ? second : first;
}

std::string SvcConf::RpcUsers() const {
  platform::MutexLock hold(mu_);
  std::string value;
  // A missing option and a missing document look the same to the caller: both give an empty
  // string.
  if (!config_ || config_->GetString(kMain, "RpcUsers", &value)) return std::string();
  return value;
}

bool SvcConf::SaveConfValue(const std::string& section, const std::string& option, const std::string& value) {
  platform::MutexLock hold(mu_);
  return saveConfValueLocked(section, option, value);
}

// Changes the document in memory only; without a later Flush the value is lost when the process
// ends.
bool SvcConf::saveConfValueLocked(const std::string& section, const std::string& option,
                                  const std::string& value) {
  if (!config_) {
    LOG_ERROR("Fail to SaveConfValue...");
    return false;
  }
  config_->SetOption(section, option, value);
  return true;
}

bool SvcConf::Flush() {
  platform::MutexLock hold(mu_);
  return flushLocked();
}

// Writes the whole document, not just the changed options. config_ is kept when the write fails,
// so a later Flush can try again.
bool SvcConf::flushLocked() {
  if (!config_) {
    LOG_ERROR("Fail to Flush...");
    return false;
  }
  if (Error err = platform::ini::WriteIniFile(fileName_, *config_)) {
    LOG_ERRORF("Fail to Flush...%s", err.message().c_str());
    return false;
  }
  return true;
}

// Returns 0 when the service is to choose the number itself. A missing option does so silently, an
// unusable one with a warning.
int SvcConf::ThumbnailWorkers() const {
  platform::MutexLock hold(mu_);
  if (!config_) return 0;
  std::string value;
  if (config_->GetString(kMain, "ThumbnailWorkers", &value)) return 0;
  size_t used = 0;
  int n = 0;
  try {
    n = std::stoi(value, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // `used` must cover the whole text, as stoi stops at the first character it cannot use: "8"
  // gives 8, but "8x" has used 1 of 2 and is refused. "99999999999" makes stoi throw, which leaves
  // `used` at 0.
  if (used == 0 || used != value.size() || n < 1 || n > 256) {
    LOG_WARNINGF("ThumbnailWorkers %s is not a number from 1 to 256; the service chooses", vlog::Quote(value).c_str());
    return 0;
  }
  return n;
}

uint64_t SvcConf::PreviewCacheMiB() const {
  platform::MutexLock hold(mu_);
  std::string value;
  if (!config_ || config_->GetString(kMain, "PreviewCacheMiB", &value)) return kDefaultPreviewCacheMiB;
  size_t used = 0;
  unsigned long long n = 0;
  try {
    n = std::stoull(value, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // The sign needs its own test because stoull accepts a minus and wraps around:
  // "-18446744073709551615" would come out as 1 and pass the range check.
  if (used == 0 || used != value.size() || value[0] == '-' || n < 1 || n > (1ull << 20)) {
    LOG_WARNINGF("PreviewCacheMiB %s is not a number from 1 to 1048576; previews may take %llu MiB",
                 vlog::Quote(value).c_str(), static_cast<unsigned long long>(kDefaultPreviewCacheMiB));
    return kDefaultPreviewCacheMiB;
  }
  return n;
}

bool SvcConf::WatchFolders() const {
  platform::MutexLock hold(mu_);
  std::string value;
  if (!config_ || config_->GetString(kMain, "WatchFolders", &value)) return true;
  std::string v;
  // tolower is defined only for unsigned char values and EOF, so a plain char with a negative
  // value must be cast first.
  for (char c : value) v += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Only these four words turn watching off, in upper or lower case. Any other text, such as
  // "nope", is warned about and leaves it on, as does a missing option.
  if (v == "0" || v == "false" || v == "off" || v == "no") return false;
  if (!(v == "1" || v == "true" || v == "on" || v == "yes"))
    LOG_WARNINGF("WatchFolders %s is not on or off; the folders are watched", vlog::Quote(value).c_str());
  return true;
}

// Both bounds are allowed values. `fallback` is returned as given, without being checked against
// them.
double SvcConf::NumberOption(const char* option, double fallback, double lo, double hi) const {
  platform::MutexLock hold(mu_);
  std::string value;
  if (!config_ || config_->GetString(kMain, option, &value)) return fallback;
  size_t used = 0;
  double n = 0;
  try {
    n = std::stod(value, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // Written as a negated "inside the range" because stod accepts "nan": every comparison with NaN
  // is false, so this form refuses it, while testing n < lo || n > hi would let it through.
  if (used == 0 || used != value.size() || !(n >= lo && n <= hi)) {
    LOG_WARNINGF("%s %s is not a number from %g to %g; %g is taken", option, vlog::Quote(value).c_str(), lo, hi,
                 fallback);
    return fallback;
  }
  return n;
}

// Returns a copy made under the lock, so the caller's string does not change when another thread
// sets a new path.
std::string SvcConf::ThumbRootPath() const {
  platform::MutexLock hold(mu_);
  return thumbRootPath_;
}

std::string SvcConf::WebAddress(const std::string& fallback) const {
  platform::MutexLock hold(mu_);
  std::string value;
  // An option that is present but empty counts as missing here.
  if (!config_ || config_->GetString(kMain, "WebAddress", &value) || value.empty()) return fallback;
  return value;
}

std::string SvcConf::UploadPath() const {
  platform::MutexLock hold(mu_);
  return uploadPath_;
}

// Changes neither the document nor the file, so a later readConfValue replaces this value with the
// document's unless it was saved there too.
void SvcConf::SetThumbRootPath(const std::string& value) {
  platform::MutexLock hold(mu_);
  thumbRootPath_ = value;
}

void SvcConf::SetUploadPath(const std::string& value) {
  platform::MutexLock hold(mu_);
  uploadPath_ = value;
}

std::string SvcConf::FileName() const {
  platform::MutexLock hold(mu_);
  return fileName_;
}

std::string SvcConf::ImageConvert() const {
  platform::MutexLock hold(mu_);
  return imageConvert_;
}

std::string SvcConf::VideoConvert() const {
  platform::MutexLock hold(mu_);
  return videoConvert_;
}

std::string SvcConf::DBPath() const {
  platform::MutexLock hold(mu_);
  return dbPath_;
}

// False until InitCfgFile has read a file, and again after a call to it whose read fails.
bool SvcConf::HasDocument() const {
  platform::MutexLock hold(mu_);
  return config_.has_value();
}

}  // namespace process
