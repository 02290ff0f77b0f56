/*
 * Reads, writes and prints records by walking a table of field rows, so no record needs code of
 * its own. ReadStruct and WriteStruct take the protocol steps in order and hand each value to the
 * codec in its row, which finds the member through the row's accessor. A codec for a nested record
 * can call ReadNested or WriteNested, which come back to the same two functions. The first failed
 * step ends the work, and its error gains a prefix at the levels it passes on the way out. The
 * codecs for scalars, optional scalars and integer lists stand at the end.
 */
#include "platform/thrift/TStruct.h"

#include <string_view>
#include <utility>

#include "platform/thrift/TCodec.h"

namespace platform::thrift {

namespace {

// The texts put in front of a protocol failure, by the step that failed. %T
// stands for the tag of the record concerned (of the nested record for
// "error reading struct" and "error writing struct"), %d for the field id and
// %s for the field's wire name.
constexpr const char* kReadBegin = "%T read error: ";
// ReadFieldBegin sets the id to 0 when it fails, so this text then names field 0.
constexpr const char* kReadFieldHeader = "%T field %d read error: ";
constexpr const char* kReadValue = "error reading field %d: ";
constexpr const char* kReadEnd = "%T read struct end error: ";
constexpr const char* kMissing = "%T missing required argument %s";  // the whole text
constexpr const char* kReadNested = "%T error reading struct: ";
constexpr const char* kReadListBegin = "error reading list begin: ";
constexpr const char* kReadListElement = "error reading field 0: ";
constexpr const char* kReadListEnd = "error reading list end: ";
constexpr const char* kWriteBegin = "%T write struct begin error: ";
constexpr const char* kWriteFieldHeader = "%T write field begin error %d:%s: ";
constexpr const char* kWriteValue = "%T.%s (%d) field write error: ";
constexpr const char* kWriteFieldEnd = "%T write field end error %d:%s: ";
constexpr const char* kWriteStop = "write field stop error: ";
constexpr const char* kWriteEnd = "write struct stop error: ";
constexpr const char* kWriteNested = "%T error writing struct: ";
constexpr const char* kWriteListBegin = "error writing list begin: ";
constexpr const char* kWriteListEnd = "error writing list end: ";
constexpr const char* kWriteMapBegin = "error writing map begin: ";
constexpr const char* kWriteMapEnd = "error writing map end: ";

// Expands a pattern in one pass, so a percent sign inside a tag or name is copied as it is and not
// expanded again. With tag "a.B" and id 3, "%T field %d read error: " gives "a.B field 3 read
// error: ".
std::string Fill(std::string_view pattern, std::string_view tag, int id = 0, std::string_view name = {}) {
  std::string out;
  for (size_t i = 0; i < pattern.size(); ++i) {
    // A percent sign that ends the pattern has no letter after it and is copied as plain text.
    // This test also keeps the ++i below inside the pattern.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    switch (pattern[++i]) {
      case 'T':
        out += tag;
        break;
      case 'd':
        out += std::to_string(id);
        break;
      case 's':
        out += name;
        break;
      default:
        out += pattern[i - 1];
        out += pattern[i];
        break;
    }
  }
  return out;
}

// Without a field, %d becomes 0 and %s becomes nothing, so patterns that use them need the row
// passed in.
TError Failed(const TError& e, const char* pattern, const TStructTable& record, const TFieldRow* field = nullptr) {
  return e.Prefixed(field ? Fill(pattern, record.tag, field->id, field->name) : Fill(pattern, record.tag));
}

// Returns null for an id the table does not declare, which ReadStruct takes as a value to skip.
// With ids 1, 2, 4, a lookup of 4 fails the size test and is found by the scan; a lookup of 3
// finds id 4 in that place, scans, and returns null.
const TFieldRow* FieldById(const TStructTable& table, int16_t id) {
  // Most tables number their fields 1 to N in order: the row is then at id - 1.
  if (id >= 1 && static_cast<size_t>(id) <= table.fields.size() && table.fields[id - 1].id == id) {
    return &table.fields[id - 1];
  }
  for (const TFieldRow& f : table.fields) {
    if (f.id == id) return &f;
  }
  return nullptr;
}

void* MemberOf(const TFieldRow& f, void* record) { return f.member.at(record); }
// The accessor takes a mutable pointer, hence the cast; the result is const again, so callers on
// the write path cannot change the record through it.
const void* MemberOf(const TFieldRow& f, const void* record) { return f.member.at(const_cast<void*>(record)); }

// A codec with no presence test belongs to a member that always holds a value, so such a member
// counts as present even when the input never named it.
bool Present(const TFieldRow& f, const void* record) {
  return !f.member.codec->present || f.member.codec->present(MemberOf(f, record));
}

}  // namespace

// Fields may arrive in any order. A member whose field is absent keeps what the record held before
// the call, so a reused record can carry old values over. After a failure, the members already
// read keep their new values.
TError ReadStruct(TProtocol* in, const TStructTable& table, void* record) {
  if (TError e = in->ReadStructBegin()) return Failed(e, kReadBegin, table);
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = in->ReadFieldBegin(&type, &id)) {
      return e.Prefixed(Fill(kReadFieldHeader, table.tag, id));
    }
    // The stop marker is not a field: it has no value and no matching ReadFieldEnd.
    if (type == T_STOP) break;
    // Dispatch on the id alone: a declared field is read as its declared type.
    const TFieldRow* f = FieldById(table, id);
    // An unknown id, or a row whose codec cannot read, is skipped by the type on the wire, which
    // leaves the input at the next field. Codec errors return unchanged because the codec has
    // already put its own text in front.
    TError e = f && f->member.codec->read ? f->member.codec->read(in, MemberOf(*f, record), *f, table) : in->Skip(type);
    if (e) return e;
    if (TError e2 = in->ReadFieldEnd()) return e2;
  }
  if (TError e = in->ReadStructEnd()) return Failed(e, kReadEnd, table);
  // Required fields can be checked only now, since any of them may have been the last to arrive.
  // The first missing one in table order is reported.
  for (const TFieldRow& f : table.fields) {
    if (f.required && !Present(f, record)) {
      return TError::Protocol(kProtocolInvalidData, Fill(kMissing, table.tag, f.id, f.name));
    }
  }
  return TError();
}

// Fields go out in table order, whatever their ids. A failure returns at once, and what was
// written before it is not taken back here.
TError WriteStruct(TProtocol* out, const TStructTable& table, const void* record) {
  if (TError e = out->WriteStructBegin(table.name)) return Failed(e, kWriteBegin, table);
  for (const TFieldRow& f : table.fields) {
    // This test also protects the write step below: the optional codecs dereference their value
    // without looking whether it is set.
    if (!Present(f, record)) continue;
    if (TError e = out->WriteFieldBegin(f.name, f.type, f.id)) return Failed(e, kWriteFieldHeader, table, &f);
    if (TError e = f.member.codec->write(out, MemberOf(f, record), f, table)) return e;
    if (TError e = out->WriteFieldEnd()) return Failed(e, kWriteFieldEnd, table, &f);
  }
  // The stop marker must follow the last field even when no field was written, as it is what ends
  // the loop in ReadStruct.
  if (TError e = out->WriteFieldStop()) return e.Prefixed(kWriteStop);
  if (TError e = out->WriteStructEnd()) return e.Prefixed(kWriteEnd);
  return TError();
}

// Gives text such as "B({id:3 name:x})" for tag "a.B". The text step of every row is called,
// present or not, so this is for tables whose codecs all have one.
std::string StructText(const TStructTable& table, const void* record) {
  std::string_view tag = table.tag;
  // With no dot in the tag, rfind returns npos, and adding 1 wraps to 0, so the whole tag is kept.
  std::string s(tag.substr(tag.rfind('.') + 1));
  s += "({";
  for (const TFieldRow& f : table.fields) {
    if (&f != table.fields.data()) s += ' ';
    s += f.member_name ? f.member_name : f.name;
    s += ':';
    f.member.codec->text(MemberOf(f, record), &s);
  }
  s += "})";
  return s;
}

// The nested record's text goes in front of the one ReadStruct added, so an error reads from the
// outer step to the inner one.
TError ReadNested(TProtocol* in, const TStructTable& nested, void* record) {
  if (TError e = ReadStruct(in, nested, record)) return Failed(e, kReadNested, nested);
  return TError();
}

TError WriteNested(TProtocol* out, const TStructTable& nested, const void* record) {
  if (TError e = WriteStruct(out, nested, record)) return Failed(e, kWriteNested, nested);
  return TError();
}

// The wire count is a signed 32-bit number: 2147483647 elements pass, while one more would turn
// negative in the cast and is refused before the header is written.
TError WriteListHeader(TProtocol* out, TType elem_type, size_t count) {
  if (count > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, "too many elements").Prefixed(kWriteListBegin);
  if (TError e = out->WriteListBegin(elem_type, static_cast<int32_t>(count))) return e.Prefixed(kWriteListBegin);
  return TError();
}

TError WriteListFooter(TProtocol* out) {
  if (TError e = out->WriteListEnd()) return e.Prefixed(kWriteListEnd);
  return TError();
}

TError WriteMapHeader(TProtocol* out, TType key_type, TType value_type, size_t count) {
  if (count > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, "too many entries").Prefixed(kWriteMapBegin);
  if (TError e = out->WriteMapBegin(key_type, value_type, static_cast<int32_t>(count))) {
    return e.Prefixed(kWriteMapBegin);
  }
  return TError();
}

// For a map whose number of entries is known only after they are written. The mark must be the
// WriteMark taken just before the header was written, and it must still be unsent. A count that is
// too large leaves the old header in place.
TError RewriteMapHeader(TProtocol* out, size_t mark, size_t count) {
  if (count > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, "too many entries").Prefixed(kWriteMapBegin);
  out->RewriteMapSize(mark, static_cast<int32_t>(count));
  return TError();
}

TError WriteMapFooter(TProtocol* out) {
  if (TError e = out->WriteMapEnd()) return e.Prefixed(kWriteMapEnd);
  return TError();
}

// No field row is passed, so the prefix has an empty name and id 0: for tag "a.B" it reads "a.B.
// (0) field write error: ".
TError WriteElementI32(TProtocol* out, int32_t v, const TStructTable& record) {
  if (TError e = out->WriteI32(v)) return e.Prefixed(Fill(kWriteValue, record.tag));
  return TError();
}

// ---- codecs of the member types that name no record

namespace {

// One scalar type's protocol steps and text form.
template <typename T>
struct Scalar;

template <>
struct Scalar<int32_t> {
  static TError Read(TProtocol* in, int32_t* v) { return in->ReadI32(v); }
  static TError Write(TProtocol* out, int32_t v) { return out->WriteI32(v); }
  static void Text(int32_t v, std::string* s) { *s += std::to_string(v); }
};

template <>
struct Scalar<bool> {
  static TError Read(TProtocol* in, bool* v) { return in->ReadBool(v); }
  static TError Write(TProtocol* out, bool v) { return out->WriteBool(v); }
  static void Text(bool v, std::string* s) { *s += v ? "true" : "false"; }
};

template <>
struct Scalar<int64_t> {
  static TError Read(TProtocol* in, int64_t* v) { return in->ReadI64(v); }
  static TError Write(TProtocol* out, int64_t v) { return out->WriteI64(v); }
  static void Text(int64_t v, std::string* s) { *s += std::to_string(v); }
};

template <>
struct Scalar<std::string> {
  static TError Read(TProtocol* in, std::string* v) { return in->ReadString(v); }
  static TError Write(TProtocol* out, const std::string& v) { return out->WriteString(v); }
  // The text is added raw, with no quotes or escapes, so spaces and colons in it look the same as
  // the separators of StructText.
  static void Text(const std::string& v, std::string* s) { *s += v; }
};

// A member that always holds a value. A failed read leaves it as it was
// (a text is read in place: the protocol's ReadString leaves it on failure,
// and its buffer is kept for the next record read into the same member).
template <typename T>
struct Plain {
  static TError Read(TProtocol* in, void* value, const TFieldRow& f, const TStructTable&) {
    if constexpr (std::is_same_v<T, std::string>) {
      if (TError e = Scalar<T>::Read(in, static_cast<T*>(value))) return e.Prefixed(Fill(kReadValue, "", f.id));
      return TError();
    } else {
      // Reads into a local first, so the member changes only once the whole value has arrived.
      T v{};
      if (TError e = Scalar<T>::Read(in, &v)) return e.Prefixed(Fill(kReadValue, "", f.id));
      *static_cast<T*>(value) = std::move(v);
      return TError();
    }
  }
  static TError Write(TProtocol* out, const void* value, const TFieldRow& f, const TStructTable& record) {
    if (TError e = Scalar<T>::Write(out, *static_cast<const T*>(value))) return Failed(e, kWriteValue, record, &f);
    return TError();
  }
  static void Text(const void* value, std::string* s) { Scalar<T>::Text(*static_cast<const T*>(value), s); }
  // The null presence step makes WriteStruct write this member every time, zero and empty values
  // included.
  static constexpr TCodec kCodec{&Read, &Write, nullptr, &Text};
};

// A value that is written only when set, and set when read.
template <typename T>
struct Optional {
  // The value is read into a local, so a failure leaves the optional as it was, set or unset. A
  // text therefore gets a new buffer here, unlike in Plain.
  static TError Read(TProtocol* in, void* value, const TFieldRow& f, const TStructTable& record) {
    T v{};
    if (TError e = Plain<T>::Read(in, &v, f, record)) return e;
    *static_cast<std::optional<T>*>(value) = std::move(v);
    return TError();
  }
  static TError Write(TProtocol* out, const void* value, const TFieldRow& f, const TStructTable& record) {
    // The two stars go from the pointer to the optional and on to its value, whose address Plain
    // expects. The optional must be set.
    return Plain<T>::Write(out, &**static_cast<const std::optional<T>*>(value), f, record);
  }
  static constexpr TCodec kCodec{&Read, &Write, &TIsSet<T>, nullptr};
};

// The old list survives a failed header, but emplace then replaces it, so a failure among the
// elements leaves the member set with those read so far.
TError ReadI32List(TProtocol* in, void* value, const TFieldRow&, const TStructTable&) {
  int8_t elem_type = 0;
  int32_t size = 0;
  // Each element is read as an I32 whatever type the header names, so the count must be bounded by
  // I32 values. The reserve below relies on that bound.
  if (TError e = in->ReadListBeginAs(T_I32, &elem_type, &size)) return e.Prefixed(kReadListBegin);
  std::vector<int32_t>& list = static_cast<std::optional<std::vector<int32_t>>*>(value)->emplace();
  list.reserve(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) {
    int32_t v = 0;
    if (TError e = in->ReadI32(&v)) return e.Prefixed(kReadListElement);
    list.push_back(v);
  }
  if (TError e = in->ReadListEnd()) return e.Prefixed(kReadListEnd);
  return TError();
}

// The optional must be set. A set but empty list is still written, as a header with count 0 and a
// footer, so a reader can tell it from an unset one.
TError WriteI32List(TProtocol* out, const void* value, const TFieldRow&, const TStructTable& record) {
  const std::vector<int32_t>& list = **static_cast<const std::optional<std::vector<int32_t>>*>(value);
  if (TError e = WriteListHeader(out, T_I32, list.size())) return e;
  for (int32_t v : list) {
    if (TError e = WriteElementI32(out, v, record)) return e;
  }
  return WriteListFooter(out);
}

}  // namespace

// Field rows refer to these by address. A new scalar type needs a Scalar specialization and a line
// here.
const TCodec kI32Codec = Plain<int32_t>::kCodec;
const TCodec kI64Codec = Plain<int64_t>::kCodec;
const TCodec kBoolCodec = Plain<bool>::kCodec;
const TCodec kStringCodec = Plain<std::string>::kCodec;
const TCodec kOptionalI32Codec = Optional<int32_t>::kCodec;
const TCodec kOptionalStringCodec = Optional<std::string>::kCodec;
const TCodec kI32ListCodec{&ReadI32List, &WriteI32List, &TIsSet<std::vector<int32_t>>, nullptr};

}  // namespace platform::thrift
