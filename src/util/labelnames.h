// English names for the label texts the system itself stores: the names of
// the fixed label rows (all files, unlabelled, devices, recycle bin) and the
// descriptions of the labels it generates (month groupings and device
// labels), with the English form of a month label's "YYYY-MM" name.
//
// The stored texts stay as they are (peers and older catalogues rely on
// them); these names are for showing beside them. Pure functions over a
// constant table; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace util {

// One stored system text and its English name. `id` is the label id of a
// fixed row whose name it is, -1 for a generated label's description.
struct SystemLabelText {
  int64_t id;
  std::string_view stored;
  std::string_view english;
};

// Every stored system text with its English name.
std::span<const SystemLabelText> SystemLabelTexts();

// The English name of a stored system text (a fixed row's name or a
// generated label's description); empty when `stored` is not one.
std::string_view EnglishLabelText(std::string_view stored);

// "December 2021" for the month label name "2021-12"; empty when `name` is
// not a month "YYYY-MM" with a month 01 to 12.
std::string EnglishMonthName(std::string_view name);

// The English name to show beside the label `id` whose stored name is `name`
// and description `detail`: the fixed row's English name (by id and name), the
// "unlabelled, 2021-12" for a generated month label of unlabelled files
// ("device files, 2021-12" for a device's), "Device <name>" for a device label;
// empty for a label the user made, whose name needs none.
std::string EnglishLabelName(int64_t id, std::string_view name, std::string_view detail);

}  // namespace util
