// Reads the settings file given as the first argument, sets "ThumbRootPath"
// of "Main" to the second argument, writes the file and prints "flush 1" or
// "flush 0".
#include <cstdio>

#include "process/SvcConf.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: settings_probe CONFIG VALUE\n");
    return 2;
  }
  process::SvcConf conf;
  if (Error err = conf.InitCfgFile(argv[1])) {
    std::fprintf(stderr, "%s\n", err.message().c_str());
    return 1;
  }
  conf.SaveConfValue("Main", "ThumbRootPath", argv[2]);
  std::printf("flush %d\n", conf.Flush() ? 1 : 0);
  return 0;
}
