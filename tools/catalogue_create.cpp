// catalogue-create: makes a new, empty encrypted catalogue file.
//
//   catalogue-create [--base DIR] PATH
//
// The passphrase is read from DIR/conf/catalogue.key. When that file is
// absent (and PATH too), a new random key is written there first, so that
// every catalogue has a key of its own; an existing key file is never
// replaced. Where the key cannot be written first (DIR missing, no room, no
// right), the tool fails and makes nothing: never a catalogue with the
// built-in key. DIR defaults to the folder above PATH's folder, the service's own
// layout (<base>/dat/file.dat beside <base>/conf/catalogue.key). An existing
// PATH is refused and left as it is. Whatever the tool creates is for its
// user alone (umask 077).
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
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

// Makes sure <base>/conf/catalogue.key exists before the catalogue at
// `path` is made: an existing key file is used; a missing one is written
// (with conf/ when needed). Wherever that cannot be done, nothing is made:
// a new catalogue never gets the built-in key.
Error KeyForNewCatalogue(const std::string& base, const std::string& path, bool* written) {
  *written = false;
  struct stat st;
  const std::string key = base + "/conf/catalogue.key";
  if (::lstat(path.c_str(), &st) == 0) return Errorf("%s already exists; it is left as it is", path.c_str());
  if (::lstat(key.c_str(), &st) == 0) return Error();
  std::error_code ec;
  const std::string folder = std::filesystem::absolute(path, ec).parent_path().string();
  if (ec || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Errorf("the catalogue's folder %s does not exist; nothing was made", folder.c_str());
  }
  if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Errorf("cannot write the key file %s first: the folder %s does not exist; nothing was made (a new "
                  "catalogue never gets the built-in key)", key.c_str(), base.c_str());
  }
  if (Error err = platform::fs::MakeDirs(base + "/conf")) {
    return Errorf("cannot write the key file %s first: %s; nothing was made", key.c_str(), err.message().c_str());
  }
  if (Error err = sql::WriteNewKeyFile(key)) {
    return Errorf("cannot write the key file %s first: %s; nothing was made", key.c_str(), err.message().c_str());
  }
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
  std::string passphrase;
  datalayer::KeySource source;
  if (!err) err = datalayer::CataloguePassphrase(base, &passphrase, &source);
  if (!err && !source.from_file) err = Error("the key file is gone; nothing was made");
  if (!err && !source.warning.empty()) std::fprintf(stderr, "catalogue-create: warning: %s\n", source.warning.c_str());
  if (!err) err = datalayer::CreateCatalogue(path, passphrase);
  // A key written for a catalogue that could not be made goes again.
  if (err && keyWritten) ::unlink((base + "/conf/catalogue.key").c_str());
  if (!err && keyWritten) std::printf("new catalogue key: %s/conf/catalogue.key\n", base.c_str());
  if (err) {
    std::fprintf(stderr, "catalogue-create: %s\n", err.message().c_str());
    return 1;
  }
  std::printf("catalogue created: %s\n", path.c_str());
  return 0;
}
