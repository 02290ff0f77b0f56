// JSON decoding of request bodies and encoding of answers for the phone API.
//
// Decoding fills the fields of one request record from a body that must be
// one JSON object. Keys match the record's keys ignoring ASCII case; unknown
// keys (with whatever value, nested or not) are ignored; when several keys
// match one field, the last in the body wins; null sets the field to "" or 0;
// a missing key leaves it as it is. A text field takes only a JSON string and
// an integer field only a JSON integer within the 64-bit signed range;
// anything else (a boolean, a fraction, a number beyond 64 bits, an array or
// an object) fails, as does a body that is not a JSON object.
//
// The error texts name the kind of the failure and its byte offset, never the
// body's bytes: bodies carry pairing and auth codes.
//
// No copy of the body is made, nor of a long string in it (one of at least
// kLongString bytes between its quotes, such as a base64 chunk): a long
// string without escapes becomes a JsonText that refers to the body's bytes,
// and one with escapes is unescaped once, straight into its field.
//
// Encoding writes compact JSON with the keys in the order the record gives
// them; bytes that are not valid UTF-8 become U+FFFD.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/base/Error.h"

namespace restapi {

// The error text of an empty body.
inline constexpr const char kJsonPayloadEmpty[] = "JSON payload is empty";

// Strings at least this long are taken from the body without a copy.
inline constexpr size_t kLongString = 4096;

// The value of one text field of a request record. It holds its own
// characters, or refers to a long string of the body it was decoded from
// without copying it; such a text is valid as long as that body is (a
// request's body lives until its handler returns), so whatever must outlive
// the request is copied out of it (it converts to a std::string by copying).
// Copying a JsonText copies what it holds, or the reference.
class JsonText {
 public:
  JsonText() = default;
  JsonText(const char* text) : own_(text) {}
  JsonText(std::string text) : own_(std::move(text)) {}
  JsonText& operator=(std::string text) {
    own_ = std::move(text);
    refers_ = false;
    return *this;
  }
  JsonText& operator=(const char* text) { return *this = std::string(text); }

  // Refers to `body_part`, which must outlive the text, without a copy.
  void Refer(std::string_view body_part) {
    own_.clear();
    ref_ = body_part;
    refers_ = true;
  }
  void clear() { *this = std::string(); }

  std::string_view view() const { return refers_ ? ref_ : std::string_view(own_); }
  operator std::string_view() const { return view(); }
  // A copy, for what must outlive the request or wants a std::string.
  operator std::string() const { return str(); }
  const char* data() const { return view().data(); }
  size_t size() const { return view().size(); }
  bool empty() const { return view().empty(); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const JsonText& a, std::string_view b) { return a.view() == b; }
  // Only for two texts: a std::string or literal takes the one above.
  template <typename T>
    requires std::same_as<T, JsonText>
  friend bool operator==(const JsonText& a, const T& b) {
    return a.view() == b.view();
  }

 private:
  std::string own_;
  std::string_view ref_;
  bool refers_ = false;
};

// One field of a request record: its key and where its value goes (exactly
// one of the two pointers is set).
struct JsonField {
  const char* key;
  JsonText* text = nullptr;
  int64_t* integer = nullptr;
};

inline JsonField TextField(const char* key, JsonText* value) { return JsonField{key, value, nullptr}; }
inline JsonField IntField(const char* key, int64_t* value) { return JsonField{key, nullptr, value}; }

// Decodes `body` into the fields. On failure the fields may be partly set.
Error DecodeJsonObject(std::string_view body, std::initializer_list<JsonField> fields);

// Compact JSON text of `value`.
std::string EncodeJson(const nlohmann::ordered_json& value);

}  // namespace restapi
