#include "datalayer/passphrase.h"

#include "platform/process/SelfPath.h"
#include "platform/sql/KeyFile.h"

namespace datalayer {

std::string DefaultPassphrase() {
  // Three pieces of 14, 26 and 24 digits; a key file replaces the whole.
  static const char kFirst[] = "9C9459C8631990";
  static const char kSecond[] = "7AC756D4E8423BB6DC0FB3D97E";
  static const char kThird[] = "CE18518EF5A5E3F86F780DAE";
  std::string key;
  key.reserve(64);
  key += kFirst;
  key += kSecond;
  key += kThird;
  return key;
}

Error CataloguePassphrase(const std::string& baseDir, std::string* out) {
  std::string base = baseDir.empty() ? platform::ProgramFolder() : baseDir;
  std::string key;
  bool present = false;
  Error err = sql::ReadKeyFile(base + "/conf/catalogue.key", &key, &present);
  if (err) return err;
  *out = present ? key : DefaultPassphrase();
  return Error();
}

}  // namespace datalayer
