/*
 * Settles an import's root by text comparison alone: finds the outermost root above the folder,
 * moves the difference into the sub-folder, then collects the roots below the result.
 */
#include "util/importroot.h"

namespace util {

namespace {

// A lone "/" is kept.
std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// True when `inner` lies strictly below `outer`.
bool Below(const std::string& inner, const std::string& outer) {
  if (outer == "/") return inner.size() > 1 && inner[0] == '/';
  // The separator check keeps "/photos2" from counting as below "/photos".
  return inner.size() > outer.size() + 1 && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

}  // namespace

ImportPlace FoldIntoRoots(const std::vector<std::string>& roots, const std::string& folder, const std::string& sub) {
  ImportPlace out;
  out.root = Trimmed(folder);
  out.sub = sub;
  std::string outer;
  for (const std::string& r : roots) {
    const std::string root = Trimmed(r);
    if (root.empty()) continue;
    if (Below(out.root, root) && (outer.empty() || root.size() < outer.size())) outer = root;
  }
  if (!outer.empty()) {
    out.foldedFrom = out.root;
    // Folder "/p/2021" with root "/p" and sub "/may" gives "/2021/may"; under "/" the whole folder
    // path is kept.
    out.sub = out.root.substr(outer == "/" ? 0 : outer.size()) + sub;
    out.root = outer;
  }
  for (const std::string& r : roots) {
    const std::string root = Trimmed(r);
    if (!root.empty() && Below(root, out.root)) out.holds.push_back(root);
  }
  return out;
}

}  // namespace util
