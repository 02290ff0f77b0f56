/*
 * Explains a failed opening by looking a second time: GatherOpenFacts checks the file, the key
 * file and the error text afterwards, and NotReadyText turns the result into one sentence. The
 * facts therefore describe the disk after the failure, which may have changed since the opening
 * itself.
 */
#include "datalayer/openreason.h"

#include <sys/stat.h>

#include "datalayer/passphrase.h"
#include "platform/log/Quote.h"
#include "platform/sql/FileProbe.h"
#include "platform/sql/KeyFile.h"

namespace datalayer {

std::string NotReadyText(const CatalogueOpenFacts& f) {
  const std::string cat = vlog::Quote(f.path);
  const std::string key = vlog::Quote(f.key_path);
  std::string reason;
  // Several facts can hold at once and the first match wins: with the catalogue missing and the
  // key file malformed, only the missing file is reported, since no key could help there.
  if (!f.catalogue_exists) {
    reason = "the file is missing; make a new catalogue with catalogue-create " + cat +
             ", or put the catalogue back from a backup";
  } else if (f.refused) {
    reason = "it is no encrypted catalogue (too short, or a plain SQLite file); put the catalogue back from a "
             "backup, or move it away and make a new one with catalogue-create " + cat;
  } else if (f.key == CatalogueOpenFacts::Key::kBad) {
    reason = f.key_error + "; put the key file that belongs to this catalogue back at " + key;
  } else if (f.key_does_not_open && f.key == CatalogueOpenFacts::Key::kMissing) {
    reason = "the key file " + key + " is missing, and the built-in key (kept for catalogues made before key "
             "files) does not open it; put the key file that belongs to this catalogue at " + key;
  } else if (f.key_does_not_open) {
    reason = "the key in " + key + " does not open it: either the key is wrong or the file is damaged (the two "
             "cannot be told apart); put back the key file that belongs to this catalogue, or the catalogue "
             "from a backup";
  } else {
    reason = f.open_error;
  }
  return "not ready: " + cat + " cannot be opened: " + reason;
}

CatalogueOpenFacts GatherOpenFacts(const std::string& path, const std::string& keyBase, const Error& err) {
  CatalogueOpenFacts f;
  f.path = path;
  f.key_path = KeyFilePath(keyBase);
  f.open_error = err.message();
  struct stat st;
  f.catalogue_exists = ::stat(path.c_str(), &st) == 0;
  // Probed only when the file exists, so that a missing file is not also called refused.
  f.refused = f.catalogue_exists && static_cast<bool>(sql::ProbeEncryptedFile(path));
  std::string key;
  bool present = false;
  if (Error kerr = sql::ReadKeyFile(f.key_path, &key, &present)) {
    f.key = CatalogueOpenFacts::Key::kBad;
    f.key_error = kerr.message();
  } else {
    f.key = present ? CatalogueOpenFacts::Key::kGood : CatalogueOpenFacts::Key::kMissing;
  }
  // Relies on the engine's exact wording: an error with other text leaves this false, and
  // NotReadyText then prints that text as it came unless an earlier reason applies.
  f.key_does_not_open = f.open_error.find("file is encrypted or is not a database") != std::string::npos;
  return f;
}

}  // namespace datalayer
