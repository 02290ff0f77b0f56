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

#include "platform/base/Utf8.h"

namespace restapi {

namespace {

using json = nlohmann::json;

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

// The parser builds every string one character at a time, keeping two
// copies of it while it does, far slower than the rest of a request's
// handling; a chunk of "/file" holds megabytes of base64. So before parsing,
// each string of the body that is long (kLongString bytes or more between
// its quotes) and valid is marked; the parser reads the body with the marked
// strings' contents left out, as if they were empty, and the value is taken
// from the body when the parser reports the emptied string: the body's bytes
// themselves when the string has no escapes, else unescaped once. A string
// that is not valid is left to the parser, which reports it. Offsets in error
// texts are turned back into offsets of the body as sent.
struct LongString {
  size_t compactEnd;  // just past its closing quote, as a compact offset
  size_t begin;       // where its content starts in the body
  size_t length;      // the length of its content
  bool escaped;       // it holds escapes
};

// Where the parser is in the body: the next long string to leave out, and how
// far it has read. Offsets of the body with the long strings' contents left
// out are "compact" offsets.
struct Cursor {
  const char* body = nullptr;
  const LongString* next = nullptr;  // the next long string to leave out
  const LongString* end = nullptr;
  size_t skipped = 0;  // content bytes left out so far
  size_t reached = 0;  // compact offset just past the furthest byte read
};

// An input iterator over the body that leaves out the long strings' contents
// and records in the cursor how far the parser has read, so that failures
// found in the middle of the body can name their offset. Only one iterator of
// a parse is ever advanced.
class SkippingIter {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  SkippingIter(const char* p, Cursor* cursor) : p_(p), c_(cursor) {}
  reference operator*() const { return *p_; }
  SkippingIter& operator++() {
    ++p_;
    if (c_->next != c_->end && p_ == c_->body + c_->next->begin) {
      p_ += c_->next->length;
      c_->skipped += c_->next->length;
      ++c_->next;
    }
    const size_t at = static_cast<size_t>(p_ - c_->body) - c_->skipped;
    if (at > c_->reached) c_->reached = at;
    return *this;
  }
  SkippingIter operator++(int) {
    SkippingIter old = *this;
    ++*this;
    return old;
  }
  bool operator==(const SkippingIter& o) const { return p_ == o.p_; }
  bool operator!=(const SkippingIter& o) const { return p_ != o.p_; }

 private:
  const char* p_;
  Cursor* c_;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits of a "\u" escape at p[i..i+4), or -1.
int32_t Hex4(const char* p, size_t i, size_t n) {
  if (i + 4 > n) return -1;
  int32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    const int d = HexDigit(p[i + k]);
    if (d < 0) return -1;
    v = (v << 4) | d;
  }
  return v;
}

// Reads the escape whose backslash is at p[i]: sets *cp to the character it
// stands for and returns its length, or 0 when the parser would refuse it
// (an unknown escape, a "\u" without four hex digits, a lone or misordered
// surrogate).
size_t ReadEscape(const char* p, size_t i, size_t n, uint32_t* cp) {
  if (i + 1 >= n) return 0;
  switch (p[i + 1]) {
    case '"': *cp = '"'; return 2;
    case '\\': *cp = '\\'; return 2;
    case '/': *cp = '/'; return 2;
    case 'b': *cp = '\b'; return 2;
    case 'f': *cp = '\f'; return 2;
    case 'n': *cp = '\n'; return 2;
    case 'r': *cp = '\r'; return 2;
    case 't': *cp = '\t'; return 2;
    case 'u': break;
    default: return 0;
  }
  const int32_t first = Hex4(p, i + 2, n);
  if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return 0;
  if (first < 0xD800 || first > 0xDBFF) {
    *cp = static_cast<uint32_t>(first);
    return 6;
  }
  if (i + 7 >= n || p[i + 6] != '\\' || p[i + 7] != 'u') return 0;
  const int32_t second = Hex4(p, i + 8, n);
  if (second < 0xDC00 || second > 0xDFFF) return 0;
  *cp = 0x10000 + ((static_cast<uint32_t>(first) - 0xD800) << 10) + (static_cast<uint32_t>(second) - 0xDC00);
  return 12;
}

// The content of a long string, its escapes replaced as the parser replaces
// them. Only for contents that LongStrings found valid.
std::string Unescape(std::string_view content) {
  std::string out;
  out.reserve(content.size());
  const char* p = content.data();
  const size_t n = content.size();
  for (size_t i = 0; i < n;) {
    const char* slash = static_cast<const char*>(std::memchr(p + i, '\\', n - i));
    const size_t stop = slash ? static_cast<size_t>(slash - p) : n;
    out.append(p + i, stop - i);
    i = stop;
    if (i >= n) break;
    uint32_t cp = 0;
    const size_t len = ReadEscape(p, i, n, &cp);
    platform::AppendUtf8(&out, cp);
    i += len;
  }
  return out;
}

class LongStrings {
 public:
  // Marks the long valid strings of `body`; false when there are none (the
  // body is then parsed as it is).
  bool Mark(std::string_view body) {
    if (body.size() < kLongString) return false;
    const char* p = body.data();
    const size_t n = body.size();
    size_t skipped = 0;  // content bytes of the strings marked so far
    for (size_t i = 0; i < n; ++i) {
      if (p[i] != '"') continue;
      const size_t start = i + 1;
      bool escaped = false;
      const size_t end = StringEnd(p, start, n, &escaped);
      if (end == kInvalid) {
        // Left to the parser: skip to its end, honouring escapes, so that
        // the next quote seen is the start of the next string.
        size_t j = start;
        while (j < n && p[j] != '"') j += p[j] == '\\' ? 2 : 1;
        i = j < n ? j : n;
        continue;
      }
      if (end - start >= kLongString) {
        strings_.push_back(LongString{start - skipped + 1, start, end - start, escaped});
        skipped += end - start;
      }
      i = end;
    }
    if (strings_.empty()) return false;
    body_ = body;
    return true;
  }

  Cursor Start() const {
    Cursor c;
    c.body = body_.data();
    c.next = strings_.data();
    c.end = strings_.data() + strings_.size();
    return c;
  }

  // Called with every key and string value the parser reports, in order,
  // and the compact offset just past its closing quote: the long string that
  // the parser saw emptied there, or null.
  const LongString* At(size_t end) {
    if (next_ < strings_.size() && strings_[next_].compactEnd == end) return &strings_[next_++];
    return nullptr;
  }

  // Its value into `text`: the body's own bytes, or unescaped.
  void Deliver(const LongString& s, JsonText* text) const {
    const std::string_view content = body_.substr(s.begin, s.length);
    if (s.escaped) {
      *text = Unescape(content);
    } else {
      text->Refer(content);
    }
  }

  // The offset in the body as sent of a compact offset.
  size_t Original(size_t offset) const {
    for (const LongString& s : strings_) {
      if (s.compactEnd > offset) break;
      offset += s.length;
    }
    return offset;
  }

 private:
  static constexpr size_t kInvalid = ~size_t{0};

  // The offset of the closing quote of the string whose content starts at
  // `i`, when the parser would take the string: no control character, only
  // valid UTF-8, only escapes the parser knows. kInvalid otherwise.
  static size_t StringEnd(const char* p, size_t i, size_t n, bool* escaped) {
    for (;;) {
      i = PlainRun(p, i, n);
      if (i >= n) return kInvalid;
      const unsigned char c = static_cast<unsigned char>(p[i]);
      if (c == '"') return i;
      if (c == 0x7F) {
        ++i;
      } else if (c == '\\') {
        uint32_t cp = 0;
        const size_t len = ReadEscape(p, i, n, &cp);
        if (len == 0) return kInvalid;
        *escaped = true;
        i += len;
      } else if (c < 0x20) {
        return kInvalid;
      } else {
        uint32_t cp = 0;
        const size_t len = platform::DecodeUtf8(std::string_view(p, n), i, &cp);
        if (len == 0) return kInvalid;
        i += len;
      }
    }
  }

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
  std::vector<LongString> strings_;
  size_t next_ = 0;  // the next string the parser reports emptied
};

// Receives the parser's events and fills the fields of one flat object.
class FieldSax {
 public:
  FieldSax(std::initializer_list<JsonField> fields, const Cursor* cursor, LongStrings* cut)
      : fields_(fields), cursor_(cursor), cut_(cut) {}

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
    const LongString* whole = longString();
    if (!value("string")) return depth_ > 0 && !error_;
    if (!field_->text) return wrongType("string");
    if (whole) {
      cut_->Deliver(*whole, field_->text);
    } else {
      *field_->text = std::move(v);
    }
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
    (void)longString();  // a long key matches no field: it stays empty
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
    size_t n = cursor_->reached;
    return original(number_ && n > 0 ? n - 1 : n);
  }
  size_t original(size_t compactOffset) const { return cut_ ? cut_->Original(compactOffset) : compactOffset; }
  // The long string the parser has just reported emptied, or null.
  const LongString* longString() { return cut_ ? cut_->At(cursor_->reached) : nullptr; }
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
  const Cursor* cursor_;
  LongStrings* cut_;                   // the long strings, or null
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
  const bool cutAny = cut.Mark(body);
  Cursor cursor;
  if (cutAny) {
    cursor = cut.Start();
  } else {
    cursor.body = body.data();
  }
  FieldSax sax(fields, &cursor, cutAny ? &cut : nullptr);
  SkippingIter first(body.data(), &cursor);
  SkippingIter last(body.data() + body.size(), &cursor);
  bool ok = json::sax_parse(first, last, &sax, json::input_format_t::json, /*strict=*/true,
                            /*ignore_comments=*/false);
  if (sax.error()) return sax.error();
  if (!ok) {
    const size_t at = cursor.reached;
    return Errorf("json: syntax error at byte %zu", cutAny ? cut.Original(at) : at);
  }
  return Error();
}

std::string EncodeJson(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace restapi
