// catalogue-create: makes a new, empty encrypted catalogue file.
//
//   catalogue-create [--base DIR] PATH
//
// The passphrase is read from DIR/conf/catalogue.key. When that file is
// absent (and PATH too), a new random key is written there first, so that
// every catalogue has a key of its own; an existing key file is never
// replaced. DIR defaults to the folder above PATH's folder, the service's own
// layout (<base>/dat/file.dat beside <base>/conf/catalogue.key). An existing
// PATH is refused and left as it is. Whatever the tool creates is for its
// user alone (umask 077).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "datalayer/newcatalogue.h"
#include "datalayer/passphrase.h"
#include "platform/fs/FileSystem.h"
#include "platform/process/Umask.h"
#include "platform/sql/KeyFile.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: catalogue-create [--base DIR] PATH\n");
  return 2;
}

// Writes <base>/conf/catalogue.key when neither it nor the catalogue at
// `path` exists and the catalogue's folder does, so that nothing is written
// for a catalogue that cannot be made.
Error KeyForNewCatalogue(const std::string& base, const std::string& path, bool* written) {
  *written = false;
  struct stat st;
  const std::string key = base + "/conf/catalogue.key";
  if (::lstat(key.c_str(), &st) == 0 || ::lstat(path.c_str(), &st) == 0) return Error();
  std::error_code ec;
  std::string folder = std::filesystem::absolute(path, ec).parent_path().string();
  if (ec || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Error();
  if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return Error();
  if (Error err = platform::fs::MakeDirs(base + "/conf")) return err;
  if (Error err = sql::WriteNewKeyFile(key)) return err;
  *written = true;
  return Error();
}

}  // namespace

int main(int argc, char** argv) {
  platform::UsePrivateUmask();
  std::string base;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--base") == 0) {
      if (i + 1 >= argc) return usage();
      base = argv[++i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return usage();
    } else if (path.empty()) {
      path = argv[i];
    } else {
      return usage();
    }
  }
  if (path.empty()) return usage();

  if (base.empty()) {
    std::error_code ec;
    std::filesystem::path abs = std::filesystem::absolute(path, ec);
    base = abs.parent_path().parent_path().string();
    if (base.empty()) base = "/";
  }
  bool keyWritten = false;
  Error err = KeyForNewCatalogue(base, path, &keyWritten);
  if (keyWritten) std::printf("new catalogue key: %s/conf/catalogue.key\n", base.c_str());
  std::string passphrase;
  if (!err) err = datalayer::CataloguePassphrase(base, &passphrase);
  if (!err) err = datalayer::CreateCatalogue(path, passphrase);
  if (err) {
    std::fprintf(stderr, "catalogue-create: %s\n", err.message().c_str());
    return 1;
  }
  std::printf("catalogue created: %s\n", path.c_str());
  return 0;
}
