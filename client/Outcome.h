// Outcome: how a vlctl command ends, as an exit code and one line for the
// user. The codes are vlctl's contract with scripts:
//   0 done; 1 refused by the service, or an unknown id; 2 usage;
//   3 no service at the address; 4 the service closed the connection
//   without an answer (it does not serve this user).
#pragma once

#include <string>
#include <utility>

namespace vlctl {

enum ExitCode : int { kDone = 0, kRefused = 1, kUsage = 2, kNoService = 3, kClosed = 4, kInterrupted = 130 };

struct [[nodiscard]] Outcome {
  int code = kDone;
  std::string text;  // the line printed on standard error; empty when done

  explicit operator bool() const { return code != kDone; }
};

inline Outcome Done() { return Outcome(); }
inline Outcome Refused(std::string text) { return Outcome{kRefused, std::move(text)}; }
inline Outcome Usage(std::string text) { return Outcome{kUsage, std::move(text)}; }

}  // namespace vlctl
