// FakeDrives: a DriveProvider with a fixed table of drives, for tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/drive/DriveProvider.h"

namespace testutil {

class FakeDrives : public platform::drive::DriveProvider {
 public:
  struct Entry {
    uint32_t type = platform::drive::kDriveFixed;
    uint64_t free_bytes = 0;
    bool space_fails = false;
    std::string root;
  };

  // Adds drive `name` ("D:") of `type` with `free_mib` MiB free; its root is
  // `root`, or "/drive/<letter>" when empty.
  FakeDrives& Add(const std::string& name, uint32_t type, uint64_t free_mib, bool space_fails = false,
                  std::string root = "") {
    if (root.empty()) root = "/drive/" + name.substr(0, 1);
    drives_[name] = Entry{type, free_mib << 20, space_fails, root};
    mask_ |= 1u << (name[0] - 'A');
    return *this;
  }
  // Sets the free space of an added drive in bytes.
  FakeDrives& SetFreeBytes(const std::string& name, uint64_t bytes) {
    drives_[name].free_bytes = bytes;
    return *this;
  }
  FakeDrives& SetMask(uint32_t mask) {
    mask_ = mask;
    return *this;
  }
  FakeDrives& FailListing() {
    list_fails_ = true;
    return *this;
  }

  Error LogicalDrives(uint32_t* mask) override {
    if (list_fails_) return Error("listing failed");
    *mask = mask_;
    return Error();
  }
  Error GetDriveType(const std::string& name, uint32_t* type) override {
    auto it = drives_.find(name);
    *type = it == drives_.end() ? platform::drive::kDriveNoRootDir : it->second.type;
    return Error();
  }
  bool GetDiskFreeSpace(const std::string& name, uint64_t* free_to_caller, uint64_t* total,
                        uint64_t* total_free) override {
    *free_to_caller = *total = *total_free = 0;
    auto it = drives_.find(name);
    if (it == drives_.end() || it->second.space_fails) return false;
    *free_to_caller = *total_free = it->second.free_bytes;
    *total = it->second.free_bytes * 2;
    return true;
  }
  std::string DriveRoot(const std::string& name) override {
    auto it = drives_.find(name);
    return it == drives_.end() ? "" : it->second.root;
  }

 private:
  std::map<std::string, Entry> drives_;
  uint32_t mask_ = 0;
  bool list_fails_ = false;
};

}  // namespace testutil
