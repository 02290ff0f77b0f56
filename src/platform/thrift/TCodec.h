// TCodec: the codec of each C++ member type a record table may name, and
// TMember, which makes a table row's member reference from a member pointer.
//
//   {1, T_I32, "FileId", TMember<&FileInfo::FileId>, false}
//
// Member types: int32_t, int64_t and std::string (always present); and, absent
// until set, std::optional of a record, of std::vector<int32_t>, of int32_t or
// std::string, of std::vector of a record, of std::map<int32_t, record> and of
// TMapStream<record> (TMapSink.h). The last five are only written. A record type R is coded by its own table,
// which `TableOf(static_cast<const R*>(nullptr))` returns: a function declared
// beside R, found by argument-dependent lookup. A member of any other type
// does not compile.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/thrift/TMapSink.h"
#include "platform/thrift/TStruct.h"

namespace platform::thrift {

// Codecs of the member types that name no record.
extern const TCodec kI32Codec;
extern const TCodec kI64Codec;
extern const TCodec kStringCodec;
extern const TCodec kBoolCodec;
extern const TCodec kOptionalI32Codec;
extern const TCodec kOptionalStringCodec;
// The element type a list header names is not trusted: every element is read
// as an i32, and the count is bounded by four-byte elements.
extern const TCodec kI32ListCodec;

template <typename T>
struct TCodecOf;

template <>
struct TCodecOf<int32_t> {
  static constexpr const TCodec* codec = &kI32Codec;
};
template <>
struct TCodecOf<int64_t> {
  static constexpr const TCodec* codec = &kI64Codec;
};
template <>
struct TCodecOf<bool> {
  static constexpr const TCodec* codec = &kBoolCodec;
};
template <>
struct TCodecOf<std::string> {
  static constexpr const TCodec* codec = &kStringCodec;
};
template <>
struct TCodecOf<std::optional<int32_t>> {
  static constexpr const TCodec* codec = &kOptionalI32Codec;
};
template <>
struct TCodecOf<std::optional<std::string>> {
  static constexpr const TCodec* codec = &kOptionalStringCodec;
};
template <>
struct TCodecOf<std::optional<std::vector<int32_t>>> {
  static constexpr const TCodec* codec = &kI32ListCodec;
};

template <typename T>
bool TIsSet(const void* value) {
  return static_cast<const std::optional<T>*>(value)->has_value();
}

// A record: a read puts a fresh record into the member, then reads it.
template <typename R>
struct TCodecOf<std::optional<R>> {
  static TError Read(TProtocol* in, void* value, const TFieldRow&, const TStructTable&) {
    return ReadNested(in, TableOf(static_cast<const R*>(nullptr)), &static_cast<std::optional<R>*>(value)->emplace());
  }
  static TError Write(TProtocol* out, const void* value, const TFieldRow&, const TStructTable&) {
    return WriteNested(out, TableOf(static_cast<const R*>(nullptr)), &**static_cast<const std::optional<R>*>(value));
  }
  static constexpr TCodec kCodec{&Read, &Write, &TIsSet<R>, nullptr};
  static constexpr const TCodec* codec = &kCodec;
};

// A list of records, in list order. A read keeps the elements that came:
// nothing is set aside for the count the header announces (the protocol
// bounds it by what is left of the frame).
template <typename R>
struct TCodecOf<std::optional<std::vector<R>>> {
  static TError Read(TProtocol* in, void* value, const TFieldRow&, const TStructTable&) {
    int8_t elem_type = 0;
    int32_t size = 0;
    if (TError e = in->ReadListBeginAs(T_STRUCT, &elem_type, &size)) return e.Prefixed("error reading list begin: ");
    std::vector<R>& list = static_cast<std::optional<std::vector<R>>*>(value)->emplace();
    for (int32_t i = 0; i < size; ++i) {
      if (TError e = ReadNested(in, TableOf(static_cast<const R*>(nullptr)), &list.emplace_back())) return e;
    }
    return in->ReadListEnd();
  }
  static TError Write(TProtocol* out, const void* value, const TFieldRow&, const TStructTable&) {
    const std::vector<R>& list = **static_cast<const std::optional<std::vector<R>>*>(value);
    if (TError e = WriteListHeader(out, T_STRUCT, list.size())) return e;
    for (const R& r : list) {
      if (TError e = WriteNested(out, TableOf(static_cast<const R*>(nullptr)), &r)) return e;
    }
    return WriteListFooter(out);
  }
  static constexpr TCodec kCodec{&Read, &Write, &TIsSet<std::vector<R>>, nullptr};
  static constexpr const TCodec* codec = &kCodec;
};

// Sets every field of a record of i32, i64 and text fields to 0 or the
// empty text, keeping the texts' buffers; false (nothing changed) for a
// record with members of other types.
inline bool ClearScalarRecord(const TStructTable& table, void* record) {
  for (const TFieldRow& f : table.fields) {
    if (f.member.codec != &kStringCodec && f.member.codec != &kI32Codec && f.member.codec != &kI64Codec) return false;
  }
  for (const TFieldRow& f : table.fields) {
    void* m = f.member.at(record);
    if (f.member.codec == &kStringCodec) {
      static_cast<std::string*>(m)->clear();
    } else if (f.member.codec == &kI32Codec) {
      *static_cast<int32_t*>(m) = 0;
    } else {
      *static_cast<int64_t*>(m) = 0;
    }
  }
  return true;
}

// Reads a map header and then each entry, an i32 key and a record, handing
// each to `each`; its error ends the read as a plain error. With `reuse`,
// one record is read into again and again (cleared before each entry), so
// that its texts keep their buffers: `each` then must not keep it.
template <typename R, typename F>
TError ReadRecordMap(TProtocol* in, F&& each, bool reuse = false) {
  int8_t key_type = 0, value_type = 0;
  int32_t size = 0;
  if (TError e = in->ReadMapBegin(&key_type, &value_type, &size)) return e.Prefixed("error reading map begin: ");
  const TStructTable& table = TableOf(static_cast<const R*>(nullptr));
  R record{};
  for (int32_t i = 0; i < size; ++i) {
    int32_t key = 0;
    if (TError e = in->ReadI32(&key)) return e.Prefixed("error reading map key: ");
    if (i > 0 && !(reuse && ClearScalarRecord(table, &record))) record = R{};
    if (TError e = ReadNested(in, table, &record)) return e;
    if (TError e = each(key, std::move(record))) return e;
  }
  return in->ReadMapEnd();
}

// A map from i32 keys to records, in key order. A read keeps the last of
// entries with the same key; keys and values are read as i32 and records
// whatever types the header names.
template <typename R>
struct TCodecOf<std::optional<std::map<int32_t, R>>> {
  static TError Read(TProtocol* in, void* value, const TFieldRow&, const TStructTable&) {
    std::map<int32_t, R>& map = static_cast<std::optional<std::map<int32_t, R>>*>(value)->emplace();
    return ReadRecordMap<R>(in, [&map](int32_t key, R&& record) {
      map.insert_or_assign(key, std::move(record));
      return TError();
    });
  }
  static TError Write(TProtocol* out, const void* value, const TFieldRow&, const TStructTable& record) {
    const std::map<int32_t, R>& map = **static_cast<const std::optional<std::map<int32_t, R>>*>(value);
    if (TError e = WriteMapHeader(out, T_I32, T_STRUCT, map.size())) return e;
    for (const auto& [k, v] : map) {
      if (TError e = WriteElementI32(out, k, record)) return e;
      if (TError e = WriteNested(out, TableOf(static_cast<const R*>(nullptr)), &v)) return e;
    }
    return WriteMapFooter(out);
  }
  static constexpr TCodec kCodec{&Read, &Write, &TIsSet<std::map<int32_t, R>>, nullptr};
  static constexpr const TCodec* codec = &kCodec;
};

// A sink that writes each entry into the reply as it is put: key and record,
// exactly as a std::map member of the same entries is written. A replaced
// entry is taken back out of the reply and written anew. The first failed
// write is kept (failure()) and later puts write nothing.
template <typename R>
class TMapWriter final : public TMapSink<R> {
 public:
  // `record` is the table of the record whose field the map is; the entries
  // start at `entries`, right after the map header.
  TMapWriter(TProtocol* out, const TStructTable& record, size_t entries)
      : out_(out), record_(record), entries_(entries) {}

  bool Put(int32_t key, const R& value) override {
    if (count_ > 0) {
      if (key < last_) return false;
      if (key == last_) {
        out_->DropWrittenAfter(lastMark_);
        --count_;
      }
    }
    last_ = key;
    ++count_;
    if (failure_) return true;
    lastMark_ = out_->WriteMark();
    failure_ = WriteElementI32(out_, key, record_);
    if (!failure_) failure_ = WriteNested(out_, TableOf(static_cast<const R*>(nullptr)), &value);
    return true;
  }
  void Clear() override {
    out_->DropWrittenAfter(entries_);
    count_ = 0;
  }

  size_t count() const { return count_; }
  const TError& failure() const { return failure_; }

 private:
  TProtocol* out_;
  const TStructTable& record_;
  size_t entries_;
  size_t count_ = 0;
  int32_t last_ = 0;       // the key of the last entry, when count_ > 0
  size_t lastMark_ = 0;    // where the last entry begins
  TError failure_;
};

// A map produced while it is written: the header goes first with no count,
// then each entry as the producer puts it, then the count is set. A producer
// error is returned as a plain error and the map is left unfinished.
template <typename R>
struct TCodecOf<std::optional<TMapStream<R>>> {
  static TError Write(TProtocol* out, const void* value, const TFieldRow&, const TStructTable& record) {
    const TMapStream<R>& stream = **static_cast<const std::optional<TMapStream<R>>*>(value);
    const size_t header = out->WriteMark();
    if (TError e = WriteMapHeader(out, T_I32, T_STRUCT, 0)) return e;
    TMapWriter<R> writer(out, record, out->WriteMark());
    if (Error err = stream.produce(&writer)) return TError::From(err);
    if (writer.failure()) return writer.failure();
    if (TError e = RewriteMapHeader(out, header, writer.count())) return e;
    return WriteMapFooter(out);
  }
  static constexpr TCodec kCodec{nullptr, &Write, &TIsSet<TMapStream<R>>, nullptr};
  static constexpr const TCodec* codec = &kCodec;
};

// A map read entry by entry: each entry goes to `each` as it is read and is
// not kept, so a long map never lies in memory decoded whole. The record
// handed over is read into again for the next entry: `each` may move from
// it, but what it keeps it must copy or move out. `seen` tells that the
// field came.
template <typename R>
struct TMapReader {
  std::function<Error(int32_t key, R&& value)> each;
  bool seen = false;
};

template <typename R>
struct TCodecOf<TMapReader<R>> {
  static TError Read(TProtocol* in, void* value, const TFieldRow&, const TStructTable&) {
    TMapReader<R>& reader = *static_cast<TMapReader<R>*>(value);
    reader.seen = true;
    return ReadRecordMap<R>(
        in, [&reader](int32_t key, R&& record) { return TError::From(reader.each(key, std::move(record))); },
        /*reuse=*/true);
  }
  static constexpr TCodec kCodec{&Read, nullptr, nullptr, nullptr};
  static constexpr const TCodec* codec = &kCodec;
};

template <typename M>
struct TMemberTraits;
template <typename R, typename T>
struct TMemberTraits<T R::*> {
  using Record = R;
  using Value = T;
};

template <auto M>
void* TMemberAt(void* record) {
  return &(static_cast<typename TMemberTraits<decltype(M)>::Record*>(record)->*M);
}

template <auto M>
inline constexpr TMemberRef TMember{&TMemberAt<M>, TCodecOf<typename TMemberTraits<decltype(M)>::Value>::codec};

}  // namespace platform::thrift
