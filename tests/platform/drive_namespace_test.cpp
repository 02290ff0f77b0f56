// The drive layer and the default folders on a real mount table: a private
// mount namespace with a tmpfs, a bind mount of "/" and a loop-mounted ext4.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "support/TestUtil.h"

namespace {

// One "drive" line of the probe's output. The root is left out because it becomes the map key; the
// fields keep their zero defaults where a line is cut short.
struct ProbeDrive {
  unsigned type = 0;
  unsigned long long free_mib = 0;
  std::string name;
};

}  // namespace

TEST(DriveNamespaceTest, DefaultsLandOnTheLoopFileSystem) {
  std::string probe = testutil::BinaryDir() + "/tests/helpers/drive_probe";
  std::string script = testutil::SourceDir() + "/tests/helpers/drive_ns.sh";
  // The script mounts things, so it runs in its own mount namespace. Private propagation keeps
  // those mounts from spreading back to the host's table.
  testutil::RunResult r =
      testutil::Run({"unshare", "-m", "--propagation", "private", "/bin/sh", script, probe});
  // Exit code 77 is the script's sign that it could not set up its mounts. A failed unshare is
  // known only by its text on stderr, and other failures reach the assertion below.
  if (r.exit_code == 77) GTEST_SKIP() << "loop devices or mounts unavailable: " << r.err;
  if (r.exit_code != 0 && r.err.find("unshare failed") != std::string::npos) {
    GTEST_SKIP() << "no private mount namespace: " << r.err;
  }
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

  std::map<std::string, ProbeDrive> by_root;
  std::string choice, thumb, upload, file;
  std::istringstream out(r.out);
  std::string line;
  while (std::getline(out, line)) {
    std::istringstream words(line);
    std::string key;
    words >> key;
    if (key == "drive") {
      ProbeDrive d;
      std::string root;
      words >> d.name >> d.type >> d.free_mib >> root;
      by_root[root] = d;
    } else if (key == "choice") {
      words >> choice;
    } else if (key == "thumb") {
      words >> thumb;
    } else if (key == "upload") {
      words >> upload;
    } else if (key == "file") {
      // The rest of the stream is the written settings file, taken raw with its blank lines, so
      // "file" has to be the last key.
      std::ostringstream rest;
      rest << out.rdbuf();
      file = rest.str();
      break;
    }
  }
  ASSERT_TRUE(by_root.count("/"));
  EXPECT_EQ(by_root["/"].name, "C:");
  EXPECT_FALSE(by_root.count("/mnt/rootbind")) << "a bind mount of / is still C:";
  ASSERT_TRUE(by_root.count("/mnt"));
  EXPECT_EQ(by_root["/mnt"].type, 6u) << "tmpfs is a RAM disk";
  EXPECT_GT(by_root["/mnt"].free_mib, by_root["/mnt/loop"].free_mib);
  ASSERT_TRUE(by_root.count("/mnt/loop"));
  EXPECT_EQ(by_root["/mnt/loop"].type, 3u) << "a loop device is fixed";
  EXPECT_GT(by_root["/mnt/loop"].free_mib, 0u);

  // The letter is looked up, not fixed, because the host's own mounts also take letters.
  EXPECT_EQ(choice, by_root["/mnt/loop"].name);
  EXPECT_EQ(thumb, "/mnt/loop/VelmoraThumb");
  EXPECT_EQ(upload, "/mnt/loop/Velmora");
  EXPECT_EQ(file, "\n[Main]\nThumbRootPath: /mnt/loop/VelmoraThumb\nUploadPath: /mnt/loop/Velmora\n\n");
}
