// The server identifier: the four registers of processor identification
// leaf 0 (EAX, EBX, ECX, EDX in that order), each in upper-case hexadecimal
// without padding or separators. Computers with the same kind of processor
// share it.
#pragma once

#include <string>

namespace util {

std::string GetSvrUUID();

}  // namespace util
