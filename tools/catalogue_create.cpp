// catalogue-create: makes a new, empty encrypted catalogue file.
//
//   catalogue-create [--base DIR] PATH
//
// The passphrase is read from DIR/conf/catalogue.key, or is the built-in
// default when that file is absent. DIR defaults to the folder above PATH's
// folder, the service's own layout (<base>/dat/file.dat beside
// <base>/conf/catalogue.key). An existing PATH is refused and left as it is.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "datalayer/newcatalogue.h"
#include "datalayer/passphrase.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: catalogue-create [--base DIR] PATH\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
  std::string passphrase;
  Error err = datalayer::CataloguePassphrase(base, &passphrase);
  if (!err) err = datalayer::CreateCatalogue(path, passphrase);
  if (err) {
    std::fprintf(stderr, "catalogue-create: %s\n", err.message().c_str());
    return 1;
  }
  std::printf("catalogue created: %s\n", path.c_str());
  return 0;
}
