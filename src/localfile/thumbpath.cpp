// The thumbnail path rule, shared by the import and the upload routes.
#include <string>

#include "localfile/fileprocess.h"

namespace localfile {

std::string GetThumbFilePathAndName(const std::string& relPath, const std::string& thumbRoot,
                                    const std::string& md5) {
  std::string folder;
  size_t slash = relPath.rfind('/');
  if (slash != std::string::npos) {
    folder = relPath.substr(0, slash);
    if (!folder.empty() && folder[0] == '/') folder.erase(0, 1);
  }
  return thumbRoot + folder + "/" + md5 + ".png";
}

}  // namespace localfile
