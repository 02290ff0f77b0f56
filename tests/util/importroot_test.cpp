/*
 * Feeds root lists, a folder and a sub-folder to FoldIntoRoots and checks all four fields of the
 * place it returns. Paths are compared as text, and the table needs no folders on disk.
 */
#include "util/importroot.h"

#include <gtest/gtest.h>

namespace {

TEST(ImportRootTest, AFolderInsideARootBecomesThatRootAndASubFolder) {
  struct Case {
    const char* name;
    std::vector<std::string> roots;
    std::string folder, sub;
    // `foldedFrom` is the folder without its trailing slash when it moved under a different root,
    // and empty when the folder itself stays the root.
    std::string root, wantSub, foldedFrom;
    // Listed roots strictly below the resulting root, in input order: folding "/p/a/b" into "/p"
    // still reports "/p/a".
    std::vector<std::string> holds;
  };
  const Case cases[] = {
      {"no roots", {}, "/p/a", "", "/p/a", "", "", {}},
      {"the root itself", {"/p"}, "/p", "/x", "/p", "/x", "", {}},
      {"inside a root", {"/p"}, "/p/a", "", "/p", "/a", "/p/a", {}},
      {"inside with a sub", {"/p"}, "/p/a", "/b/c", "/p", "/a/b/c", "/p/a", {}},
      {"a trailing slash", {"/p/"}, "/p/a/", "", "/p", "/a", "/p/a", {}},
      {"a name that only starts alike", {"/p"}, "/pics", "", "/pics", "", "", {}},
      {"the outermost of nested roots", {"/p/a", "/p"}, "/p/a/b", "", "/p", "/a/b", "/p/a/b", {"/p/a"}},
      {"a folder holding roots", {"/p/a", "/p/b", "/q"}, "/p", "", "/p", "", "", {"/p/a", "/p/b"}},
      {"below the top", {"/"}, "/p", "", "/", "/p", "/p", {}},
      {"beside a root", {"/p/a"}, "/p/b", "", "/p/b", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const util::ImportPlace got = util::FoldIntoRoots(c.roots, c.folder, c.sub);
    EXPECT_EQ(got.root, c.root);
    EXPECT_EQ(got.sub, c.wantSub);
    EXPECT_EQ(got.foldedFrom, c.foldedFrom);
    EXPECT_EQ(got.holds, c.holds);
  }
}

}  // namespace
