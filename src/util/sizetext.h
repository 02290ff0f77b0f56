// Byte sizes for people, the one form both clients show: below 1,024 bytes
// "999 B", then one decimal in powers of 1,024 with the binary unit:
// "1.0 KiB", "12.3 MiB", "4.7 GiB". Pure; safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace util {

std::string SizeText(int64_t bytes);

}  // namespace util
