#include "platform/cpu/Cpuid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform::cpu {

CpuidRegisters Cpuid(uint32_t leaf) {
  CpuidRegisters r;
#if defined(__x86_64__) || defined(__i386__)
  // __cpuid_count runs the instruction unconditionally, even for leaf 0,
  // where __get_cpuid would first query the highest leaf.
  __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
#else
  (void)leaf;
#endif
  return r;
}

}  // namespace platform::cpu
