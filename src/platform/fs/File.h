// File: one open regular file that is written at given offsets, cut back,
// flushed to disk and read for its digest.
//
// Owns its descriptor: closed on destruction or Close, never shared. Not
// thread-safe: its owner serialises every call. Errors carry the operation,
// the path and the system's message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/Error.h"

namespace platform::fs {

class File {
 public:
  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path` for reading and writing, creating it (mode 0666 before the
  // umask) when absent and keeping what it holds. Refuses anything but a
  // regular file, and a symbolic link at `path`.
  static Error OpenForUpdate(const std::string& path, File* out);

  // Opens the regular file at `path` for reading only.
  static Error OpenForReading(const std::string& path, File* out);

  // Takes ownership of the open descriptor `fd` (closed with `*out`), known
  // by `path` in messages.
  static Error Adopt(int fd, const std::string& path, File* out);

  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // The file's size in bytes.
  Error Size(uint64_t* size) const;
  // Writes all `size` bytes at `offset`; a short write is an error (the
  // bytes that did reach the file stay: see Truncate).
  Error WriteAt(uint64_t offset, const char* data, size_t size);
  // Reads up to `size` bytes at `offset` into `data`; `*got` is how many (0
  // at the end of the file).
  Error ReadAt(uint64_t offset, char* data, size_t size, size_t* got) const;
  // Cuts the file to `size` bytes.
  Error Truncate(uint64_t size);
  // Flushes the content and its size to the disk.
  Error Sync();
  // Closes the descriptor; an error of the close itself is returned.
  Error Close();

 private:
  friend class Dir;  // opens files by name below an open folder

  int fd_ = -1;
  std::string path_;
};

// Flushes a folder's entries (a rename or a new file in it) to the disk.
Error SyncFolder(const std::string& dir);

// Reads up to `size` bytes at `offset` of the open descriptor `fd`, which
// stays the caller's; `*got` is how many (0 at the end). `path` names it in
// messages.
Error ReadAtDescriptor(int fd, const std::string& path, uint64_t offset, char* data, size_t size, size_t* got);

}  // namespace platform::fs
