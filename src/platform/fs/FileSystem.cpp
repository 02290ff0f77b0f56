/*
 * Wraps Linux file calls so that each failure becomes an Error with the operation and path.
 * Functions that create or replace a file share one pattern: write under a temporary or no name in
 * the target's folder, set the mode, flush, and only then give the file its final name, so a
 * reader of that name does not see half-written content. RenameNoReplace is the shared step that
 * refuses a taken name; MoveNoReplace falls back to a copy when the two paths lie on different
 * file systems. RemoveReplaceLeftovers recognises temporary files by the same name constants that
 * ReplaceFileContents builds them from, so both must change together.
 */
#include "platform/fs/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/log/Quote.h"
#include "platform/process/Umask.h"

namespace platform::fs {

namespace {

// Paths in error texts are quoted: the texts end up in log lines, and a
// file name may hold any byte.
Error SysError(const char* op, const std::string& path, int err) {
  return SystemError(std::string(op) + " " + vlog::Quote(path) + ": " + std::strerror(err), err);
}

Error RenameError(const std::string& from, const std::string& to, int err) {
  return SystemError("rename " + vlog::Quote(from) + " to " + vlog::Quote(to) + ": " + std::strerror(err), err);
}

timespec FromStatx(const struct statx_timestamp& t) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(t.tv_sec);
  ts.tv_nsec = static_cast<long>(t.tv_nsec);
  return ts;
}

// The temporary files of ReplaceFileContents: the target's name, ".tmp" and
// the six letters or digits that mkostemp puts in place of the X's.
constexpr const char* kTempMark = ".tmp";
constexpr const char* kTempUnique = "XXXXXX";
// Must equal the length of kTempUnique, since IsTempNameOf measures names by it; mkostemp itself
// demands six X's at the end.
constexpr size_t kTempUniqueChars = 6;

// The file that a replacement of `path` writes: the target of a symbolic
// link, else `path` itself.
std::string ReplacedFile(const std::string& path) {
  struct stat lst;
  if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // Given a null buffer, realpath allocates the result, so it is copied and freed here. It
    // resolves the whole chain of links, not just the first.
    if (char* real = realpath(path.c_str(), nullptr)) {
      std::string resolved = real;
      free(real);
      return resolved;
    }
  }
  return path;
}

// True when `name` is `base` followed by ".tmp" and six ASCII letters or digits.
bool IsTempNameOf(const std::string& name, const std::string& base) {
  const std::string stem = base + kTempMark;
  // For base "a.txt" the stem "a.txt.tmp" has 9 characters, so only names of 15 can pass:
  // "a.txt.tmpAb12Z9" does, while "a.txt.tmp-12345" has the length but fails on the dash below.
  if (name.size() != stem.size() + kTempUniqueChars || name.compare(0, stem.size(), stem) != 0) return false;
  for (size_t i = stem.size(); i < name.size(); ++i) {
    char c = name[i];
    // The ranges are spelled out because isalnum depends on the locale and is undefined for
    // negative char values.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Chunk size for sequential reads: large enough that hashing, not system
// calls, dominates.
constexpr size_t kChunk = 1 << 20;

// Reads by its own offset from 0, leaving the descriptor's position alone. The one buffer is
// reused, so `sink` must finish with the data before it returns. An empty file never calls `sink`,
// and after an error `sink` has already received the chunks before it.
Error ReadFrom(int fd, const std::string& name, const ChunkSink& sink) {
  std::vector<char> buf(kChunk);
  off_t offset = 0;
  for (;;) {
    ssize_t n = pread(fd, buf.data(), buf.size(), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("read", name, errno);
    }
    if (n == 0) return Error();
    sink(buf.data(), static_cast<size_t>(n));
    offset += n;
  }
}

}  // namespace

namespace {

FileStatus FromStatxAll(const struct statx& stx) {
  FileStatus st;
  st.size = stx.stx_size;
  st.is_dir = S_ISDIR(stx.stx_mode);
  st.is_regular = S_ISREG(stx.stx_mode);
  st.access_time = FromStatx(stx.stx_atime);
  st.modify_time = FromStatx(stx.stx_mtime);
  // The mask tells whether the file system really supplied a birth time; without that bit the
  // field means nothing.
  st.birth_time = (stx.stx_mask & STATX_BTIME) ? FromStatx(stx.stx_btime) : st.modify_time;
  st.change_time = FromStatx(stx.stx_ctime);
  st.inode = stx.stx_ino;
  st.dev_major = stx.stx_dev_major;
  st.dev_minor = stx.stx_dev_minor;
  return st;
}

}  // namespace

Error Stat(const std::string& path, FileStatus* status) {
  struct statx stx;
  if (statx(AT_FDCWD, path.c_str(), AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
    return SysError("stat", path, errno);
  }
  *status = FromStatxAll(stx);
  return Error();
}

Error StatOpen(int fd, const std::string& path, FileStatus* status) {
  struct statx stx;
  // AT_EMPTY_PATH makes the call describe the descriptor itself, so the status is right even if
  // the file has been renamed; `path` serves only the message.
  if (statx(fd, "", AT_EMPTY_PATH | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &stx) != 0) {
    return SysError("stat", path, errno);
  }
  *status = FromStatxAll(stx);
  return Error();
}

bool Exists(const std::string& path) {
  struct stat st;
  // Follows links, so a link whose target is missing counts as absent.
  return ::stat(path.c_str(), &st) == 0;
}

Error RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Error();
  int err = errno;
  // Only these three errors lead to the fallback. All others, EEXIST among them, are final.
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return RenameError(from, to, err);
  // The file system refuses the flag: link() never replaces an existing name.
  if (link(from.c_str(), to.c_str()) != 0) return RenameError(from, to, errno);
  // Between link and unlink both names stand for the same file. If `from` cannot be removed, the
  // new name is taken away again, so the file is left under its old name only.
  if (unlink(from.c_str()) != 0) {
    int uerr = errno;
    unlink(to.c_str());
    return RenameError(from, to, uerr);
  }
  return Error();
}

namespace {

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "a/b" gives "a", "/b" gives "/" and a bare "b" gives the current folder.
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies the rest of `in` to `out`.
Error CopyContent(int in, const std::string& from, int out, const std::string& to) {
  std::vector<char> buf(kChunk);
  off_t at = 0;
  for (;;) {
    ssize_t n = pread(in, buf.data(), buf.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SysError("read", from, errno);
    }
    if (n == 0) return Error();
    for (ssize_t done = 0; done < n;) {
      // A short write is continued inside the chunk: if 1,000,000 of 1,048,576 bytes were written,
      // the next pass writes 48,576 at `at` + 1,000,000. Only then does `at` move on.
      ssize_t w = pwrite(out, buf.data() + done, static_cast<size_t>(n - done), at + done);
      if (w < 0) {
        if (errno == EINTR) continue;
        return SysError("write", to, errno);
      }
      if (w == 0) return SysError("write", to, ENOSPC);
      done += w;
    }
    at += n;
  }
}

// The copy of MoveNoReplace across file systems, once the rename said EXDEV.
Error CopyIntoPlace(const std::string& from, const std::string& to, bool* taken) {
  // A link at `from` is refused, and a FIFO cannot hold the open; the check below then turns the
  // FIFO away.
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return SysError("open", from, errno);
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return Errorf("move %s: not a regular file", vlog::Quote(from).c_str());
  }
  const std::string folder = FolderOfPath(to);
  // An unnamed file leaves nothing behind if the process dies half way.
  std::string named;
  // Mode 0600 keeps other users out while the content is being copied; the real mode is set
  // afterwards.
  int out = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (out < 0) {
    // These three are taken to mean that unnamed files are not available here, which leads to a
    // named one. Anything else, such as a missing folder, ends the move.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      int err = errno;
      close(in);
      return SysError("create a file in", folder, err);
    }
    named = to + kTempMark + kTempUnique;
    // mkostemp writes the chosen characters into `named`, which from then on is the real name. A
    // non-empty `named` also tells the later steps which kind of file `out` is.
    out = mkostemp(named.data(), O_CLOEXEC);
    if (out < 0) {
      int err = errno;
      close(in);
      return SysError("create temporary file for", to, err);
    }
  }
  // Callers build the Error before this runs, so the close and unlink calls here cannot disturb
  // the errno it was made from. An unnamed file disappears with its close.
  auto fail = [&](Error err) {
    close(in);
    if (out >= 0) close(out);
    if (!named.empty()) unlink(named.c_str());
    return err;
  };
  if (Error err = CopyContent(in, from, out, to)) return fail(err);
  // Mode and times come after the content, because writing would move the modification time again
  // and may clear set-id bits. Both precede the fsync, so they reach the disk before the name
  // appears.
  if (fchmod(out, st.st_mode & 07777) != 0) return fail(SysError("chmod", to, errno));
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (futimens(out, times) != 0) return fail(SysError("set times of", to, errno));
  if (fsync(out) != 0) return fail(SysError("sync", to, errno));
  if (named.empty()) {
    // linkat never replaces a name; through /proc it needs no privilege.
    const std::string self = "/proc/self/fd/" + std::to_string(out);
    // The /proc entry is itself a symbolic link, so without AT_SYMLINK_FOLLOW the call would try
    // to link that entry instead of the open file.
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      int err = errno;
      if (err == EEXIST && taken != nullptr) *taken = true;
      return fail(RenameError(from, to, err));
    }
  } else if (Error err = RenameNoReplace(named, to)) {
    if (taken != nullptr && Exists(to)) *taken = true;
    return fail(err);
  }
  named.clear();  // it is `to` now
  close(out);
  out = -1;
  close(in);
  // The folder is flushed before `from` is removed; in the other order a crash could lose both
  // names.
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  (void)unlink(from.c_str());  // the copy is in place and durable either way
  return Error();
}

}  // namespace

Error MoveNoReplace(const std::string& from, const std::string& to, bool* taken) {
  if (taken != nullptr) *taken = false;
  // Called here directly, not through RenameNoReplace, because the errno picks the path: EXDEV
  // means copy, EEXIST means the name is taken, and a refused flag means the hard-link fallback.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return Error();
  const int err = errno;
  if (err == EXDEV) return CopyIntoPlace(from, to, taken);
  if (err == EEXIST) {
    if (taken != nullptr) *taken = true;
    return RenameError(from, to, err);
  }
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) return RenameError(from, to, err);
  Error result = RenameNoReplace(from, to);  // the flag refused: its fallback
  if (result && taken != nullptr) {
    struct stat lst;
    *taken = lstat(to.c_str(), &lst) == 0;
  }
  return result;
}

Error MakeDirs(const std::string& path) {
  if (path.empty()) return Errorf("mkdir: empty path");
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Error();
    return SysError("mkdir", path, ENOTDIR);
  }
  // Create each missing ancestor in turn, from the top down.
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    // Stops at each slash and at the end: "/a/b" tries "/a" and then "/a/b". Starting at 1 skips
    // the leading slash.
    if (pos != path.size() && path[pos] != '/') continue;
    std::string part = path.substr(0, pos);
    // A doubled or trailing slash yields a part ending in '/', whose folder was handled one step
    // earlier.
    if (part.empty() || part.back() == '/') continue;
    if (mkdir(part.c_str(), 0755) == 0) continue;
    int err = errno;
    // EEXIST is normal for ancestors already there and for a folder that another process made
    // meanwhile. If something else holds the name, the error becomes ENOTDIR.
    if (err == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return SysError("mkdir", part, err == EEXIST ? ENOTDIR : err);
  }
  return Error();
}

Error RemoveFile(const std::string& path) {
  if (unlink(path.c_str()) != 0) return SysError("remove", path, errno);
  return Error();
}

Error SetAccessTime(const std::string& path, const timespec& when) {
  timespec times[2];
  times[0] = when;
  times[1].tv_sec = 0;
  // UTIME_OMIT leaves the modification time, the second entry, as it is.
  times[1].tv_nsec = UTIME_OMIT;
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return SysError("set times of", path, errno);
  return Error();
}

Error ReadFileChunks(const std::string& path, const ChunkSink& sink) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer. Only regular files
  // have an end to read to; FIFOs and devices are refused.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return SysError("open", path, errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    int err = errno;
    close(fd);
    return SysError("stat", path, err);
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return Errorf("read %s: %s", vlog::Quote(path).c_str(),
                  S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  }
  // Only a read-ahead hint, so its result is ignored.
  posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  Error err = ReadFrom(fd, path, sink);
  close(fd);
  return err;
}

Error ReadOpenFileChunks(int fd, const ChunkSink& sink) {
  Error err = ReadFrom(fd, "open file", sink);
  // The reads do not move the position, but the caller may have done so earlier. A read error
  // takes precedence over a failed seek.
  if (lseek(fd, 0, SEEK_SET) < 0 && !err) return SysError("seek", "open file", errno);
  return err;
}

Error WriteNewFile(const std::string& path, const std::string& data, mode_t mode) {
  std::string tmp = path + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Errorf("create %s: %s", vlog::Quote(tmp).c_str(), std::strerror(errno));
  // fchmod ignores the umask, so the file gets exactly `mode`, unlike a new file from
  // ReplaceFileContents.
  bool ok = fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
    } else {
      done += static_cast<size_t>(n);
    }
  }
  ok = ok && fsync(fd) == 0;
  // Keeps the errno of the failed step before close and unlink can change it. A close error counts
  // only when everything before it succeeded.
  int saved = errno;
  if (close(fd) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    unlink(tmp.c_str());
    return Errorf("write %s: %s", vlog::Quote(path).c_str(), std::strerror(saved));
  }
  if (Error err = RenameNoReplace(tmp, path)) {
    unlink(tmp.c_str());
    return err;
  }
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return Error();
}

Error ReplaceFileContents(const std::string& link_or_path, const std::string& data, mode_t mode) {
  // A symbolic link keeps pointing where it did: the file it names is replaced.
  std::string path = ReplacedFile(link_or_path);
  std::string tmpl = path + kTempMark + kTempUnique;
  // The temporary file lies beside the resolved target, so the final rename stays within one
  // folder.
  int fd = mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0) return SysError("create temporary file for", path, errno);
  auto fail = [&](const char* op, int err) {
    if (fd >= 0) close(fd);
    unlink(tmpl.c_str());
    return SysError(op, path, err);
  };
  // A replaced file keeps its mode; a new one gets `mode` less the umask.
  struct stat old;
  // An existing 0600 file stays 0600; a new one asked for with 0666 under umask 022 becomes 0644.
  // Without this step the file would keep the 0600 that mkostemp gives.
  mode_t want = stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 07777)
                                                                       : (mode & ~CurrentUmask() & 07777);
  if (fchmod(fd, want) != 0) return fail("chmod", errno);
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    done += static_cast<size_t>(n);
  }
  // The content must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (fsync(fd) != 0) return fail("sync", errno);
  int rc = close(fd);
  // Cleared even when close failed, so that `fail` does not close the number again.
  fd = -1;
  if (rc != 0) return fail("close", errno);
  if (rename(tmpl.c_str(), path.c_str()) != 0) return fail("rename over", errno);
  // Make the rename itself durable.
  size_t slash = path.rfind('/');
  std::string dir(slash == std::string::npos ? std::string_view(".")
                  : slash == 0              ? std::string_view("/")
                                            : std::string_view(path).substr(0, slash));
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);
    close(dfd);
  }
  return Error();
}

Error RemoveReplaceLeftovers(const std::string& link_or_path, std::vector<std::string>* removed) {
  std::string path = ReplacedFile(link_or_path);
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string(".")
                    : slash == 0                ? std::string("/")
                                                : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // A path ending in a slash names no file, so there is nothing to match.
  if (base.empty()) return Error();
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) {
    if (errno == ENOENT) return Error();  // no folder, nothing left over
    return SysError("open folder", dir, errno);
  }
  Error first;
  while (struct dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (!IsTempNameOf(name, base)) continue;
    // Only regular files: mkostemp makes nothing else, and a link or folder
    // of that name is someone else's.
    struct stat st;
    // Examined and removed relative to the open folder, so renaming that folder meanwhile cannot
    // redirect the removal.
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    std::string full = (dir == "/" ? std::string() : dir) + "/" + name;
    if (unlinkat(dirfd(d), e->d_name, 0) != 0) {
      // ENOENT means the file has already gone, which is the wanted result. Other errors do not
      // stop the loop.
      if (errno != ENOENT && !first) first = SysError("remove", full, errno);
      continue;
    }
    if (removed != nullptr) removed->push_back(full);
  }
  closedir(d);
  return first;
}

}  // namespace platform::fs
