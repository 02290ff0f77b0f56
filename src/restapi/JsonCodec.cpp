#include "restapi/JsonCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace restapi {

namespace {

using json = nlohmann::json;

// An input iterator over the body that records how far the parser has read,
// so that failures found in the middle of the body can name their offset.
class TrackingIter {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackingIter(const char* p, const char** reached) : p_(p), reached_(reached) {}
  reference operator*() const { return *p_; }
  TrackingIter& operator++() {
    ++p_;
    if (p_ > *reached_) *reached_ = p_;
    return *this;
  }
  TrackingIter operator++(int) {
    TrackingIter old = *this;
    ++*this;
    return old;
  }
  bool operator==(const TrackingIter& o) const { return p_ == o.p_; }
  bool operator!=(const TrackingIter& o) const { return p_ != o.p_; }

 private:
  const char* p_;
  const char** reached_;
};

bool KeyEquals(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The kind of a parse failure, from the parser's fixed texts. The part of the
// parser's message after "last read" quotes the body and is never used.
std::string ParseFailureKind(const nlohmann::detail::exception& ex) {
  if (ex.id == 406) return "number out of range";
  std::string what = ex.what();
  size_t quote = what.find("; last read");
  if (quote != std::string::npos) what.resize(quote);
  static const char* const kKinds[][2] = {
      {"ill-formed UTF-8", "invalid UTF-8 in a string"},
      {"invalid string", "invalid string"},
      {"invalid literal", "invalid literal"},
      {"invalid number", "invalid number"},
      {"invalid comment", "invalid comment"},
      {"unexpected end of input", "unexpected end of input"},
      {"expected end of input", "data after the JSON value"},
  };
  for (const auto& k : kKinds) {
    if (what.find(k[0]) != std::string::npos) return k[1];
  }
  return "syntax error";
}

// The parser builds every string one character at a time, far slower than
// the rest of a request's handling; a chunk of "/file" holds megabytes of
// base64. So before parsing, each string of a large body that is long and
// holds only printable ASCII without escapes (the parser would take it
// verbatim) is moved aside and left empty in a compact copy of the body; the
// parser reads the copy, and the string is put back when the parser reports
// the emptied one. Offsets in error texts are turned back into offsets of
// the body as sent.
class LongStrings {
 public:
  static constexpr size_t kMinLength = 4096;

  // Empties the long plain strings of `body`; false when there are none (the
  // body is then parsed as it is).
  bool Cut(std::string_view body) {
    if (body.size() < kMinLength) return false;
    const char* p = body.data();
    const size_t n = body.size();
    size_t copied = 0;  // bytes of body before this are in compact_
    for (size_t i = 0; i < n; ++i) {
      if (p[i] != '"') continue;
      const size_t start = i + 1;
      const size_t plainEnd = PlainRun(p, start, n);
      if (plainEnd < n && p[plainEnd] == '"' && plainEnd - start >= kMinLength) {
        compact_.append(p + copied, start - copied);
        compact_ += '"';
        cuts_.push_back(Piece{compact_.size(), start, plainEnd - start});
        copied = plainEnd + 1;
        i = plainEnd;
        continue;
      }
      // Not one to cut: skip to its end, honouring escapes, so that the next
      // quote seen is the start of the next string.
      size_t j = plainEnd;
      while (j < n && p[j] != '"') j += p[j] == '\\' ? 2 : 1;
      i = j < n ? j : n;
    }
    if (cuts_.empty()) return false;
    compact_.append(p + copied, n - copied);
    body_ = body;
    return true;
  }

  const std::string& compact() const { return compact_; }

  // Called with every key and string value the parser reports, in order,
  // and the offset in the compact copy just past its closing quote.
  void Restore(std::string& value, size_t end) {
    if (next_ < cuts_.size() && cuts_[next_].compactEnd == end) {
      const Piece& c = cuts_[next_++];
      value.assign(body_.data() + c.begin, c.length);
    }
  }

  // The offset in the body as sent of an offset in the compact copy.
  size_t Original(size_t offset) const {
    for (const Piece& c : cuts_) {
      if (c.compactEnd > offset) break;
      offset += c.length;
    }
    return offset;
  }

 private:
  struct Piece {
    size_t compactEnd;  // just past the emptied string's closing quote, in compact_
    size_t begin;       // where its content starts in the body
    size_t length;      // its length
  };

  // The end of the run of printable ASCII other than '"' and '\\' from `i`.
  static size_t PlainRun(const char* p, size_t i, size_t n) {
    // 32 bytes at a time, then 8, then one: a byte below 0x20, at or above
    // 0x7F, '"' or '\\' sets the high bit of its byte in Special().
#ifdef __SSE2__
    // Bytes as signed: printable ASCII is 0x20..0x7E, so "below 0x20 or at or
    // above 0x7F" is "signed below 0x20 or equal to 0x7F".
    const __m128i space = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F);
    const __m128i quote = _mm_set1_epi8('"'), slash = _mm_set1_epi8('\\');
    while (i + 32 <= n) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
      const __m128i bad = _mm_or_si128(
          _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(a, space), _mm_cmpeq_epi8(a, del)),
                       _mm_or_si128(_mm_cmpeq_epi8(a, quote), _mm_cmpeq_epi8(a, slash))),
          _mm_or_si128(_mm_or_si128(_mm_cmplt_epi8(b, space), _mm_cmpeq_epi8(b, del)),
                       _mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, slash))));
      if (_mm_movemask_epi8(bad) != 0) break;
      i += 32;
    }
#endif
    while (i + 8 <= n && Special(p + i) == 0) i += 8;
    while (i < n) {
      const unsigned char c = static_cast<unsigned char>(p[i]);
      if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\') break;
      ++i;
    }
    return i;
  }

  static uint64_t Special(const char* p) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    uint64_t w;
    std::memcpy(&w, p, 8);
    const uint64_t quote = w ^ (kOnes * '"'), slash = w ^ (kOnes * '\\');
    const uint64_t low = (w - kOnes * 0x20) & ~w;          // bytes below 0x20
    const uint64_t del = w + kOnes;                         // 0x7F becomes 0x80
    const uint64_t isQuote = (quote - kOnes) & ~quote;      // zero bytes of quote
    const uint64_t isSlash = (slash - kOnes) & ~slash;
    return (low | del | w | isQuote | isSlash) & kHigh;     // w: bytes at or above 0x80
  }

  std::string_view body_;
  std::string compact_;
  std::vector<Piece> cuts_;
  size_t next_ = 0;  // the next piece to put back
};

// Receives the parser's events and fills the fields of one flat object.
class FieldSax {
 public:
  FieldSax(std::initializer_list<JsonField> fields, const char* begin, const char** reached,
           LongStrings* cut)
      : fields_(fields), begin_(begin), reached_(reached), cut_(cut) {}

  const Error& error() const { return error_; }

  bool null() {
    if (!value("null")) return depth_ > 0 && !error_;
    if (field_->text) field_->text->clear();
    if (field_->integer) *field_->integer = 0;
    field_ = nullptr;
    return true;
  }
  bool boolean(bool) {
    if (!value("boolean")) return depth_ > 0 && !error_;
    return wrongType("boolean");
  }
  bool number_integer(json::number_integer_t v) {
    number_ = true;
    if (!value("number")) return depth_ > 0 && !error_;
    if (!field_->integer) return wrongType("number");
    *field_->integer = v;
    field_ = nullptr;
    return true;
  }
  bool number_unsigned(json::number_unsigned_t v) {
    number_ = true;
    if (!value("number")) return depth_ > 0 && !error_;
    if (!field_->integer) return wrongType("number");
    if (v > static_cast<json::number_unsigned_t>(std::numeric_limits<int64_t>::max())) return outOfRange();
    *field_->integer = static_cast<int64_t>(v);
    field_ = nullptr;
    return true;
  }
  bool number_float(json::number_float_t, const std::string& literal) {
    number_ = true;
    if (!value("number")) return depth_ > 0 && !error_;
    if (!field_->integer) return wrongType("number");
    // An integer literal reaches here only when it does not fit 64 bits.
    if (literal.find_first_of(".eE") == std::string::npos) return outOfRange();
    return wrongType("fraction");
  }
  bool string(std::string& v) {
    restore(v);
    if (!value("string")) return depth_ > 0 && !error_;
    if (!field_->text) return wrongType("string");
    *field_->text = std::move(v);
    field_ = nullptr;
    return true;
  }
  bool binary(json::binary_t&) { return fail("unexpected binary value"); }
  bool start_object(std::size_t) {
    if (depth_ == 0) {
      depth_ = 1;
      return true;
    }
    if (depth_ == 1 && field_) return wrongType("object");
    ++depth_;
    return true;
  }
  bool key(std::string& k) {
    restore(k);
    if (depth_ != 1) return true;
    field_ = nullptr;
    for (const JsonField& f : fields_) {
      if (KeyEquals(k, f.key)) field_ = &f;  // keys of one record differ ignoring case
    }
    if (field_) key_ = field_->key;
    return true;
  }
  bool end_object() {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) {
    if (depth_ == 0) return notObject();
    if (depth_ == 1 && field_) return wrongType("array");
    ++depth_;
    return true;
  }
  bool end_array() {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t position, const std::string& /*token: body bytes*/,
                   const nlohmann::detail::exception& ex) {
    size_t at = position > 0 ? position - 1 : 0;
    error_ = Errorf("json: %s at byte %zu", ParseFailureKind(ex).c_str(), original(at));
    return false;
  }

 private:
  // For a scalar value: true when it belongs to a matched field of the top
  // object. False for values to ignore (depth_ > 0, error_ unset) and for a
  // top-level scalar, which sets error_.
  bool value(const char*) {
    if (depth_ == 0) {
      notObject();
      return false;
    }
    if (depth_ != 1 || field_ == nullptr) return false;
    return true;
  }
  // The offset just after the value being handled. The parser has read one
  // byte beyond a number (a number inside an object never ends the input).
  size_t offset() const {
    size_t n = static_cast<size_t>(*reached_ - begin_);
    return original(number_ && n > 0 ? n - 1 : n);
  }
  size_t original(size_t compactOffset) const { return cut_ ? cut_->Original(compactOffset) : compactOffset; }
  void restore(std::string& v) {
    if (cut_) cut_->Restore(v, static_cast<size_t>(*reached_ - begin_));
  }
  bool fail(const char* what) {
    error_ = Errorf("json: %s at byte %zu", what, offset());
    return false;
  }
  bool notObject() {
    error_ = Error("json: the body is not a JSON object at byte 0");
    return false;
  }
  bool wrongType(const char* jsonType) {
    error_ = Errorf("json: cannot decode a %s into field \"%s\" of type %s at byte %zu", jsonType, key_,
                    field_->text ? "string" : "integer", offset());
    return false;
  }
  bool outOfRange() {
    error_ = Errorf("json: number out of the 64-bit range for field \"%s\" at byte %zu", key_, offset());
    return false;
  }

  std::initializer_list<JsonField> fields_;
  const char* begin_;
  const char** reached_;
  LongStrings* cut_;                   // strings moved aside, or null
  int depth_ = 0;                      // nesting depth of the value being read
  const JsonField* field_ = nullptr;   // the field whose value comes next (top level only)
  const char* key_ = "";               // its key, as the record names it
  bool number_ = false;                // the value being handled is a number
  Error error_;
};

}  // namespace

Error DecodeJsonObject(std::string_view body, std::initializer_list<JsonField> fields) {
  if (body.empty()) return Error(kJsonPayloadEmpty);
  LongStrings cut;
  const bool cutAny = cut.Cut(body);
  const std::string_view text = cutAny ? std::string_view(cut.compact()) : body;
  const char* begin = text.data();
  const char* reached = begin;
  FieldSax sax(fields, begin, &reached, cutAny ? &cut : nullptr);
  TrackingIter first(begin, &reached);
  TrackingIter last(begin + text.size(), &reached);
  bool ok = json::sax_parse(first, last, &sax, json::input_format_t::json, /*strict=*/true,
                            /*ignore_comments=*/false);
  if (sax.error()) return sax.error();
  if (!ok) {
    const size_t at = static_cast<size_t>(reached - begin);
    return Errorf("json: syntax error at byte %zu", cutAny ? cut.Original(at) : at);
  }
  return Error();
}

std::string EncodeJson(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace restapi
