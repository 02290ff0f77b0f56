// File-system layer: status, existence, renames that never replace a file,
// times, folder creation and removal, and reading a file in chunks.
//
// Every function is stateless and safe to call from any thread. Errors carry
// the operation, the path and the system's message.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/Error.h"

namespace platform::fs {

struct FileStatus {
  uint64_t size = 0;
  bool is_dir = false;
  bool is_regular = false;
  timespec birth_time{};   // creation time where the file system records it, else the modification time
  timespec access_time{};
  timespec modify_time{};
  timespec change_time{};  // status change: moves with every write, rename and time set
  uint64_t inode = 0;
  uint32_t dev_major = 0, dev_minor = 0;  // the device of the file system holding the file
};

// Status of `path`, following symbolic links.
Error Stat(const std::string& path, FileStatus* status);

// Status of the open file `fd`, known by `path` in messages.
Error StatOpen(int fd, const std::string& path, FileStatus* status);

// True when the status of `path` can be read (a folder counts).
bool Exists(const std::string& path);

// Renames `from` to `to` unless something already exists at `to`, in which
// case it fails and nothing changes. Uses renameat2(RENAME_NOREPLACE); where
// the file system refuses that flag, a hard link followed by removing `from`.
Error RenameNoReplace(const std::string& from, const std::string& to);

// Moves the regular file `from` to `to` unless something already exists at
// `to`: then it fails, nothing changes, and `*taken` (when given) is set.
// Within one file system this is RenameNoReplace. Across file systems the
// content is copied into a temporary file in `to`'s folder (an unnamed one
// where the file system has them, else `to` followed by ".tmp" and six
// letters or digits), with `from`'s mode and modification time, flushed to
// disk and given the name `to` (never over another file); the folder is
// flushed, and only then is `from` removed (a `from` that cannot be removed
// then stays). On any failure before that the temporary file is removed
// and `from` is as it was.
Error MoveNoReplace(const std::string& from, const std::string& to, bool* taken = nullptr);

// Creates `path` and any missing parent folders (mode 0755). An existing
// folder is success; an existing non-folder is an error.
Error MakeDirs(const std::string& path);

// Removes one file (not a folder).
Error RemoveFile(const std::string& path);

// Linux cannot set a file's creation time: where a creation time is asked
// for, the access time is set instead. The modification time is kept.
Error SetAccessTime(const std::string& path, const timespec& when);

// Receives consecutive chunks of a file's content.
using ChunkSink = std::function<void(const char* data, size_t size)>;

// Reads the file at `path` from its start to its end, handing each chunk to
// `sink`. An error means the file could not be opened or read to its end;
// anything but a regular file (a folder, FIFO or device) is refused.
Error ReadFileChunks(const std::string& path, const ChunkSink& sink);

// Reads the open file `fd` from offset 0 to its end without depending on its
// current position, then leaves the position at the start.
Error ReadOpenFileChunks(int fd, const ChunkSink& sink);

// Replaces the content of `path` with `data` so that a failure never leaves
// it truncated: the data goes to a temporary file beside it, is flushed to
// disk, and the temporary file is renamed over `path`. On any failure the
// temporary file is removed and `path` is unchanged. A file that is replaced
// keeps its mode; a new one gets `mode` less the process's umask.
// When `path` is a symbolic link, the file it points to is replaced.
Error ReplaceFileContents(const std::string& path, const std::string& data, mode_t mode);

// Writes `data` to a new file at `path` whole or not at all, never replacing
// anything there (also what appeared meanwhile): a temporary file beside it
// with `mode`, synced, then renamed without replacing, and the folder synced.
Error WriteNewFile(const std::string& path, const std::string& data, mode_t mode);

// Removes the temporary files that ReplaceFileContents makes beside `path`
// (beside the file a symbolic link names) and that a process killed during a
// replacement left behind: regular files named exactly like `path`'s file
// followed by ".tmp" and six letters or digits. Nothing else is touched.
// Appends each removed path to `removed` when it is given. A missing folder
// holds no leftovers; a file that cannot be removed is reported (the first
// such error) after the others have been tried. Never call it while another
// process may be replacing the same file: its temporary file would go too.
Error RemoveReplaceLeftovers(const std::string& path, std::vector<std::string>* removed);

}  // namespace platform::fs
