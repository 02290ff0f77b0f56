/*
 * Works out by text alone whether an import request stays inside its root and which thumbnail
 * folder a walk passes over. Both answers rest on IsSameOrBelow, a prefix test that holds only for
 * clean paths, so CheckLoadPaths and ThumbFolderToSkip run their input through WalkCleanPath
 * first. The other functions cut or extend strings as given.
 */
#include "localfile/loadpaths.h"

#include "platform/log/Quote.h"
#include "platform/walk/Walk.h"

namespace localfile {

namespace {

// True when some segment of `path` between separators is "..".
bool HasParentSegment(const std::string& path) {
  // The bound is <= so that i may equal the size: "a/" ends in an empty segment, after which i =
  // size + 1 ends the loop. Whole segments are compared, so "..a" passes.
  for (size_t i = 0; i <= path.size();) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    if (path.compare(i, j - i, "..") == 0) return true;
    i = j + 1;
  }
  return false;
}

}  // namespace

Error CheckLoadPaths(const std::string& srcRootPath, const std::string& srcSubPath) {
  if (srcRootPath.find('\0') != std::string::npos)
    return Errorf("Fail to StartLoadFiles, the root path holds a NUL character");
  if (srcSubPath.find('\0') != std::string::npos)
    return Errorf("Fail to StartLoadFiles, the sub-path holds a NUL character");
  // ".." is refused even where it would stay inside lexically: the system
  // resolves it after following links, so "/a/../b" need not be below the root.
  if (HasParentSegment(srcSubPath) ||
      !IsSameOrBelow(platform::WalkCleanPath(srcRootPath + srcSubPath),
                     platform::WalkCleanPath(srcRootPath)))
    return Errorf("Fail to StartLoadFiles, the sub-path \"%s\" leads out of the root path \"%s\"",
                  vlog::Quote(srcSubPath).c_str(), vlog::Quote(srcRootPath).c_str());
  return Error();
}

std::string WithoutPrefix(const std::string& path, const std::string& prefix) {
  if (!prefix.empty() && path.compare(0, prefix.size(), prefix) == 0)
    return path.substr(prefix.size());
  return path;
}

std::string BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsSameOrBelow(const std::string& path, const std::string& folder) {
  // The general test below would look for a second '/' at index 1, so "/a" would not count as
  // below "/".
  if (folder == "/") return !path.empty() && path[0] == '/';
  // The character after the prefix must be a separator: "/px" begins with "/p" but is not below
  // it.
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string ThumbFolderToSkip(const std::string& walkRoot, const std::string& thumbSetting) {
  if (thumbSetting.empty() || walkRoot.empty()) return std::string();
  const std::string thumbs = platform::WalkCleanPath(thumbSetting);
  const std::string root = platform::WalkCleanPath(walkRoot);
  // A walk root at or inside the thumbnail folder gets no skip, since skipping would then leave
  // out the whole walk.
  if (thumbs == "." || IsSameOrBelow(root, thumbs) || !IsSameOrBelow(thumbs, root))
    return std::string();
  return thumbs;
}

std::string ThumbRootOf(const std::string& thumbSetting) {
  const bool endsWithSeparator =
      !thumbSetting.empty() && (thumbSetting.back() == '/' || thumbSetting.back() == '\\');
  return endsWithSeparator ? thumbSetting : thumbSetting + '/';
}

}  // namespace localfile
