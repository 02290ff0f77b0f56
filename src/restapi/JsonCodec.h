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
// Encoding writes compact JSON with the keys in the order the record gives
// them; bytes that are not valid UTF-8 become U+FFFD.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/base/Error.h"

namespace restapi {

// The error text of an empty body.
inline constexpr const char kJsonPayloadEmpty[] = "JSON payload is empty";

// One field of a request record: its key and where its value goes (exactly
// one of the two pointers is set).
struct JsonField {
  const char* key;
  std::string* text = nullptr;
  int64_t* integer = nullptr;
};

inline JsonField TextField(const char* key, std::string* value) { return JsonField{key, value, nullptr}; }
inline JsonField IntField(const char* key, int64_t* value) { return JsonField{key, nullptr, value}; }

// Decodes `body` into the fields. On failure the fields may be partly set.
Error DecodeJsonObject(std::string_view body, std::initializer_list<JsonField> fields);

// Compact JSON text of `value`.
std::string EncodeJson(const nlohmann::ordered_json& value);

}  // namespace restapi
