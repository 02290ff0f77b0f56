// CatalogueFixture: a new catalogue made as the creation tool makes it in a
// fresh temporary folder (<dir>/dat/file.dat), keyed with the built-in value
// as catalogues from before key files were, plus raw SQL access to it so a test can seed rows, add failing triggers or read
// what an operation wrote. The folder is removed on destruction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Error.h"
#include "platform/sql/Arg.h"
#include "support/TestUtil.h"

namespace sql {
class Conn;
class DB;
}

namespace testutil {

class CatalogueFixture {
 public:
  CatalogueFixture();  // fails the current test (ADD_FAILURE) when the tool fails
  ~CatalogueFixture();
  CatalogueFixture(const CatalogueFixture&) = delete;
  CatalogueFixture& operator=(const CatalogueFixture&) = delete;

  // Makes a new catalogue at `path`, keyed from `base`'s key file (default:
  // the folder above the file's folder), else with the built-in value.
  static Error Create(const std::string& path, const std::string& base = "");

  const std::string& path() const { return path_; }  // the catalogue file
  const TempDir& dir() const { return dir_; }  // the key base: SetKeyBase(dir().path())
  const std::string& passphrase() const { return passphrase_; }

  // A connection of the test's own, e.g. to hold a lock on the file.
  std::unique_ptr<sql::Conn> Connect();
  // Runs one or more statements without parameters.
  Error Exec(const std::string& text);
  // Runs one statement with positional parameters.
  Error Exec(const std::string& text, const sql::Args& args);
  // First column of the first row (0 / empty when there is none).
  int64_t QueryInt(const std::string& text, const sql::Args& args = {});
  std::string QueryText(const std::string& text, const sql::Args& args = {});
  // Every row of every table, as text, for "left exactly as it was" checks.
  std::string Dump();

  // Seeding. AddFile inserts a media file with one detail and its link and
  // returns the file id; its detail id is DetailOf(file).
  int64_t AddFile(const std::string& createTime, int64_t state = 0, const std::string& md5 = "",
                  int64_t rootPathId = 0, int64_t typeId = 2);
  int64_t DetailOf(int64_t fileId);
  // Links a file (through its detail) to a label.
  void Link(int64_t labelId, int64_t fileId);
  void AddLabel(int64_t id, int64_t parent, int64_t type, const std::string& name,
                const std::string& uuid = "");

 private:
  TempDir dir_;
  std::string path_;
  std::string passphrase_;
  sql::DB* db_ = nullptr;
  int seq_ = 0;
};

}  // namespace testutil
