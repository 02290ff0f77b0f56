// TStruct: records read and written by walking their field tables.
//
// A record type is described once, by a constant TStructTable: its wire name,
// the tag its error texts name it by, and one TFieldRow per field in id
// order. ReadStruct and WriteStruct are the one reader and the one writer of
// every such record; what differs between records is table data only.
//
// Reading: ids the table holds are read as their declared type whatever type
// the field header names; other ids are skipped by the protocol's skip; a
// field id that comes twice keeps the later value; a field that never comes
// keeps what the record held. A required field that never came fails the read
// once the record is complete. Writing: every present field in table order,
// then the stop byte; an optional member that holds no value is left out.
//
// Every failure is the protocol's own error with a text put in front that
// names the step (the texts are listed in TStruct.cpp); the error keeps the
// protocol's kind and code. The tables are constant and shared by all threads;
// a record is read or written by one thread at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/thrift/TError.h"
#include "platform/thrift/TProtocol.h"
#include "platform/thrift/TType.h"

namespace platform::thrift {

struct TFieldRow;
struct TStructTable;

// How the C++ value of one member is coded. `value` points at the member;
// `field` is its row and `record` the table of the record that holds it.
struct TCodec {
  // Reads one value of the declared type into the member; null for members
  // that are only ever written.
  TError (*read)(TProtocol* in, void* value, const TFieldRow& field, const TStructTable& record);
  TError (*write)(TProtocol* out, const void* value, const TFieldRow& field, const TStructTable& record);
  // Whether the member holds a value; null for members that always do.
  bool (*present)(const void* value);
  // Appends the value's text form (String() of the records); null where no
  // record that has a text form holds such a member.
  void (*text)(const void* value, std::string* out);
};

// Where a field's member lies in its record, and the codec of its C++ type.
// Made by TMember<&Record::member> (TCodec.h).
struct TMemberRef {
  void* (*at)(void* record);
  const TCodec* codec;
};

// One row of a record's field table.
struct TFieldRow {
  int16_t id;
  TType type;        // the wire type written in the field header
  const char* name;  // the wire name
  TMemberRef member;
  // A read fails when this field never came.
  bool required = false;
  // The C++ member's name where it differs from the wire name (the text form
  // shows member names); null otherwise.
  const char* member_name = nullptr;
};

struct TStructTable {
  const char* name;  // the wire name, given to WriteStructBegin
  // "*", the package, "." and the C++ type name: what the error texts call the
  // record. Its part after the last "." names the record in its text form.
  const char* tag;
  std::span<const TFieldRow> fields;  // in id order, which is the write order
};

// Reads the record at `record`, whose type `table` describes, from `in`.
TError ReadStruct(TProtocol* in, const TStructTable& table, void* record);
// Writes the record at `record` to `out`.
TError WriteStruct(TProtocol* out, const TStructTable& table, const void* record);
// "Type({Name:value Name:value ...})": every field in id order, integers in
// decimal, texts as they are.
std::string StructText(const TStructTable& table, const void* record);

// Steps the codecs share, each failing with its own text in front.
// A nested record: read or written whole, prefixed with its tag.
TError ReadNested(TProtocol* in, const TStructTable& nested, void* record);
TError WriteNested(TProtocol* out, const TStructTable& nested, const void* record);
// A list or map header and end of `count` elements or entries.
TError WriteListHeader(TProtocol* out, TType elem_type, size_t count);
TError WriteListFooter(TProtocol* out);
TError WriteMapHeader(TProtocol* out, TType key_type, TType value_type, size_t count);
TError WriteMapFooter(TProtocol* out);
// Sets the count of the map header written at `mark` to `count`, which is
// refused as WriteMapHeader refuses it.
TError RewriteMapHeader(TProtocol* out, size_t mark, size_t count);
// An i32 list element or map key, written for the field of `record`.
TError WriteElementI32(TProtocol* out, int32_t v, const TStructTable& record);

}  // namespace platform::thrift
