#include "util/labelnames.h"

namespace util {

namespace {

// The generated labels' descriptions, as the catalogue and the device link store them.
constexpr std::string_view kMonthDetail = "虚拟标签,系统生成,不可更改";
constexpr std::string_view kDeviceDetail = "设备标签,系统生成,不可更改";

constexpr SystemLabelText kTexts[] = {
    // The fixed rows every new catalogue holds, by their ids there.
    {0, "全部文件", "All files"},
    {100000000, "未分类", "Unlabelled"},
    {200000000, "设备", "Devices"},
    {200100000, "回收站", "Recycle bin"},
    {-1, kMonthDetail, "Month label, made by the system, cannot be changed"},
    {-1, kDeviceDetail, "Device label, made by the system, cannot be changed"},
};

constexpr std::string_view kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};

bool Digits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::span<const SystemLabelText> SystemLabelTexts() { return kTexts; }

std::string_view EnglishLabelText(std::string_view stored) {
  for (const SystemLabelText& t : kTexts) {
    if (t.stored == stored) return t.english;
  }
  return {};
}

std::string EnglishMonthName(std::string_view name) {
  if (name.size() != 7 || name[4] != '-' || !Digits(name.substr(0, 4)) || !Digits(name.substr(5))) return {};
  const int month = (name[5] - '0') * 10 + (name[6] - '0');
  if (month < 1 || month > 12) return {};
  return std::string(kMonths[month - 1]) + " " + std::string(name.substr(0, 4));
}

std::string EnglishLabelName(int64_t id, std::string_view name, std::string_view detail) {
  for (const SystemLabelText& t : kTexts) {
    if (t.id == id && t.stored == name) return std::string(t.english);
  }
  // A generated month label holds the month's files without a label (under
  // "Unlabelled") or of one device: its name says which, so that it is not
  // taken for the month of every file.
  if (detail == kMonthDetail && !EnglishMonthName(name).empty()) {
    return (id < 200000000 ? "unlabelled, " : "device files, ") + std::string(name);
  }
  if (detail == kDeviceDetail) return "Device " + std::string(name);
  return {};
}

}  // namespace util
