/*
 * Prints four register values into a buffer sized for eight hex digits each plus the terminator.
 */
#include "util/svruuid.h"

#include <cstdio>

#include "platform/cpu/Cpuid.h"

namespace util {

std::string GetSvrUUID() {
  platform::cpu::CpuidRegisters r = platform::cpu::Cpuid(0);
  char text[4 * 8 + 1];
  std::snprintf(text, sizeof text, "%X%X%X%X", r.eax, r.ebx, r.ecx, r.edx);
  return text;
}

}  // namespace util
