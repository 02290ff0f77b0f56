// Process entry of the service executable.
#include <cstdio>
#include <cstring>

#include "vlsversion/version.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "-version") == 0) {
    std::printf("%s\n", vlsversion::version);
    return 0;
  }
  std::printf("VLSeverce version=%s\n", vlsversion::version);
  return 0;
}
