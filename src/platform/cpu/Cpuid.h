// The processor identification instruction.
#pragma once

#include <cstdint>

namespace platform::cpu {

struct CpuidRegisters {
  uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Runs CPUID with EAX = `leaf` (and ECX = 0). On processors without the
// instruction the registers are all zero.
CpuidRegisters Cpuid(uint32_t leaf);

}  // namespace platform::cpu
