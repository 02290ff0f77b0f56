// A catalogue of many media files for the benchmarks of the file listing.
#pragma once

#include <memory>
#include <string>

#include "platform/sql/DB.h"
#include "platform/sql/Tx.h"

namespace benchutil {

// The throw-away key the listing benchmarks make their catalogues with.
inline constexpr char kListingBenchKey[] = "BE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3EBE4C4B3E";

// Opens the catalogue at `path` with `key` and begins the one write
// transaction a benchmark fills it in; exits on failure.
std::unique_ptr<sql::Tx> BeginFill(const std::string& path, const char* key, std::unique_ptr<sql::DB>* db);

// Fills the new catalogue at `path` (made with `key`) with one root path and
// `files` media files with full-length texts, each with its detail and
// detail link, in one transaction.
void PopulateFiles(const std::string& path, const char* key, int files);

}  // namespace benchutil
