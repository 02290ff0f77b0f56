// Arg: one value bound to a positional "?" parameter of a statement.
//
// Values from callers always travel as Args, never inside statement text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace sql {

class Arg {
 public:
  Arg() = default;  // NULL
  Arg(int v) : value_(static_cast<int64_t>(v)) {}
  Arg(long v) : value_(static_cast<int64_t>(v)) {}
  Arg(long long v) : value_(static_cast<int64_t>(v)) {}
  Arg(double v) : value_(v) {}
  Arg(const char* v) : value_(std::string(v)) {}
  Arg(std::string v) : value_(std::move(v)) {}
  Arg(std::string_view v) : value_(std::string(v)) {}

  using Value = std::variant<std::monostate, int64_t, double, std::string>;
  const Value& value() const { return value_; }

 private:
  Value value_;
};

using Args = std::vector<Arg>;

}  // namespace sql
