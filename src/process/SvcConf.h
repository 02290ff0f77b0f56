// SvcConf: the service's settings record, one per process.
//
// Holds the parsed settings file (section "Main": "ThumbRootPath",
// "UploadPath", and optionally "RpcUsers"), its path, and the two folder settings. Created empty before
// start-up, filled by InitCfgFile, and shared by reference for the life of the
// process. Every operation takes the record's lock for its whole duration.
//
// Callers that must run several steps under one hold (set both folders, save
// them into the document, write the file) use SvcConf::Locked, whose methods
// do the same work without locking again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Error.h"
#include "platform/base/Mutex.h"
#include "platform/ini/IniDocument.h"

namespace process {

class SvcConf {
 public:
  SvcConf() = default;
  SvcConf(const SvcConf&) = delete;
  SvcConf& operator=(const SvcConf&) = delete;

  // Sets the fixed tool and catalogue paths ("./bin/convert.exe ",
  // "./bin/ffmpeg.exe ", "./dat/").
  void InitValue();

  // Reads the settings file at `path` into the document and remembers the
  // path even when reading fails (the document is then absent and the failure
  // logged). Then reads the two folder settings; returns that step's error.
  // First removes the temporary files that a write interrupted by a kill left
  // beside the file (logged); called once, at start-up.
  Error InitCfgFile(const std::string& path);

  // Reads "ThumbRootPath" and "UploadPath" of "Main" into the record. A
  // setting that cannot be read keeps its value. Returns the error of the
  // second read if it failed, else that of the first.
  Error readConfValue();

  // Sets an option in the document (creating the section). False, with an
  // error logged, when there is no document. Changes neither the file nor the
  // folder settings.
  bool SaveConfValue(const std::string& section, const std::string& option, const std::string& value);

  // Writes the whole document to the settings file. False, with an error
  // logged, when there is no document or the write fails; the file then
  // keeps its previous content. The document keeps all its options.
  bool Flush();

  std::string ThumbRootPath() const;
  std::string UploadPath() const;
  void SetThumbRootPath(const std::string& value);
  void SetUploadPath(const std::string& value);

  // "WebAddress" of "Main" as written, or `fallback` when the document or
  // the option is absent. Read from the document at each call.
  std::string WebAddress(const std::string& fallback) const;

  // "ThumbnailWorkers" of "Main": how many thumbnail tools may run at once;
  // 0 when absent or not a number from 1 to 256 (logged), which leaves the
  // choice to the service.
  int ThumbnailWorkers() const;

  // "PreviewCacheMiB" of "Main": the most the web gallery's previews may
  // take on the disk, in MiB; kDefaultPreviewCacheMiB (2 GiB) when absent or
  // not a number from 1 to 1048576 (logged).
  static constexpr uint64_t kDefaultPreviewCacheMiB = 2048;
  uint64_t PreviewCacheMiB() const;

  // "WatchFolders" of "Main": whether the folders that imports walked are
  // watched for new and changed files; on unless the option is 0, false, off
  // or no (any other text is logged and taken as on).
  bool WatchFolders() const;

  // A number option of "Main" (e.g. "WatchSettleSeconds"): `fallback` when
  // absent, or when not a number from `lo` to `hi` (logged).
  double NumberOption(const char* option, double fallback, double lo, double hi) const;

  // "RpcUsers" of "Main": the further users the RPC interface serves, as
  // names or uids separated by commas or blanks. Empty when the option is
  // absent or the file was not read.
  std::string RpcUsers() const;

  std::string FileName() const;
  std::string ImageConvert() const;
  std::string VideoConvert() const;
  std::string DBPath() const;
  // True when the settings file was read.
  bool HasDocument() const;

  // Holds the record's lock for its lifetime; its operations are those of
  // SvcConf without locking again. Do not call SvcConf's own operations on the
  // same record while holding it.
  // (Its methods are not checked by the lock analysis: the object itself is
  // the proof that the lock is held.)
  class SCOPED_CAPABILITY Locked {
   public:
    explicit Locked(SvcConf& conf) ACQUIRE(conf.mu_) : conf_(conf), hold_(conf.mu_) {}
    ~Locked() RELEASE() {}
    std::string ThumbRootPath() const NO_THREAD_SAFETY_ANALYSIS { return conf_.thumbRootPath_; }
    std::string UploadPath() const NO_THREAD_SAFETY_ANALYSIS { return conf_.uploadPath_; }
    void SetThumbRootPath(const std::string& v) NO_THREAD_SAFETY_ANALYSIS { conf_.thumbRootPath_ = v; }
    void SetUploadPath(const std::string& v) NO_THREAD_SAFETY_ANALYSIS { conf_.uploadPath_ = v; }
    bool SaveConfValue(const std::string& section, const std::string& option, const std::string& value)
        NO_THREAD_SAFETY_ANALYSIS {
      return conf_.saveConfValueLocked(section, option, value);
    }
    bool Flush() NO_THREAD_SAFETY_ANALYSIS { return conf_.flushLocked(); }

   private:
    SvcConf& conf_;
    platform::MutexLock hold_;
  };

 private:
  Error readConfValueLocked() REQUIRES(mu_);
  bool saveConfValueLocked(const std::string& section, const std::string& option, const std::string& value)
      REQUIRES(mu_);
  bool flushLocked() REQUIRES(mu_);

  mutable platform::Mutex mu_;  // guards every field below, the document included
  std::optional<platform::ini::IniDocument> config_ GUARDED_BY(mu_);
  std::string fileName_ GUARDED_BY(mu_);
  std::string imageConvert_ GUARDED_BY(mu_);
  std::string videoConvert_ GUARDED_BY(mu_);
  std::string dbPath_ GUARDED_BY(mu_);
  std::string thumbRootPath_ GUARDED_BY(mu_);
  std::string uploadPath_ GUARDED_BY(mu_);
};

}  // namespace process
