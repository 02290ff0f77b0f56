/*
 * Finds the passphrase for a base folder: KeyFilePath names the one place to look,
 * CataloguePassphrase reads it there, and DefaultPassphrase serves when the read succeeds but
 * finds no file.
 */
#include "datalayer/passphrase.h"

#include <cstdio>

#include "platform/log/Quote.h"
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

std::string KeyFilePath(const std::string& baseDir) {
  return (baseDir.empty() ? platform::ProgramFolder() : baseDir) + "/conf/catalogue.key";
}

Error CataloguePassphrase(const std::string& baseDir, std::string* out, KeySource* source) {
  const std::string path = KeyFilePath(baseDir);
  std::string key;
  bool present = false;
  unsigned mode = 0;
  Error err = sql::ReadKeyFile(path, &key, &present, &mode);
  // Returns before anything is written, so a failed read leaves both *out and *source as they
  // were.
  if (err) return err;
  *out = present ? key : DefaultPassphrase();
  if (source) {
    source->key_path = path;
    source->from_file = present;
    source->warning.clear();
    // 077 covers the bits of the group and of others: 0640 & 077 is 040 and warns, 0600 gives 0
    // and does not. The passphrase is returned either way.
    if (present && (mode & 077) != 0) {
      char octal[8];  // the permission bits: at most four octal digits
      std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
      source->warning = "catalogue key file " + vlog::Quote(path) + " has mode " + octal +
                        ", so others than its owner may read the key: run chmod 600 " + vlog::Quote(path);
    }
  }
  return Error();
}

}  // namespace datalayer
