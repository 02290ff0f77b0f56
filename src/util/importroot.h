// Where an import goes when folders are catalogued already, as both clients
// (vlctl and the gallery) ask for it: a folder inside a catalogued root is
// imported as that root with the sub-folder below it, so that no root ever
// lies inside another; the roots that lie inside the folder are named.
// Pure: paths are compared as given (absolute, case-sensitive).
#pragma once

#include <string>
#include <vector>

namespace util {

struct ImportPlace {
  std::string root;                // the folder to import as a root
  std::string sub;                 // the sub-folder below it ("/2021/december"), or empty for all of it
  std::string foldedFrom;          // the folder asked for, when it was folded into `root`; else empty
  std::vector<std::string> holds;  // catalogued roots that lie inside `root`
};

// The import of `folder` (absolute) with `sub` (empty, or "/a/b" below it)
// among the catalogued `roots`. Inside several roots (older runs may have
// nested them), the outermost is taken.
ImportPlace FoldIntoRoots(const std::vector<std::string>& roots, const std::string& folder, const std::string& sub);

}  // namespace util
