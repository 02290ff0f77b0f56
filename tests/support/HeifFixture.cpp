/*
 * Rewrites a HEIF file in memory and writes it out as ftyp, meta and a single mdat. EditHeif
 * splits the file with Boxes, collects the items with ParseIloc, edits copies of the affected box
 * bodies and lets WriteIloc lay the items out again. Item bytes are copied out of the file while
 * parsing, so their old positions no longer matter afterwards. Items stored in idat keep their
 * offsets, because that box is copied unchanged.
 */
#include "support/HeifFixture.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "support/TestUtil.h"

namespace testutil {
namespace {

struct Box {
  std::string type;
  std::string body;  // without the size and type (a FullBox keeps its version and flags)
  uint64_t bodyAt = 0;  // where the body starts in the file it came from
};

// Reads n bytes, highest first: 01 02 gives 258. With n of 0 the result is 0, which ParseIloc
// relies on for fields whose declared width is zero. The cast stops bytes above 0x7F from being
// sign-extended.
uint64_t BeN(const std::string& s, size_t at, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(s.at(at + i));
  return v;
}

// Writes the low n bytes of v, highest first: 258 in 4 bytes is 00 00 01 02. Higher bits are
// dropped.
void PutN(std::string* out, uint64_t v, size_t n) {
  for (size_t i = n; i-- > 0;) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The size field counts its own 8-byte header, so a 1-byte body gives a size of 9.
std::string MakeBox(const std::string& type, const std::string& body) {
  std::string out;
  PutN(&out, 8 + body.size(), 4);
  return out + type + body;
}

// The boxes of `data` from `at` to `end`; false when one does not fit.
bool Boxes(const std::string& data, size_t at, size_t end, uint64_t base, std::vector<Box>* out) {
  while (at < end) {
    if (end - at < 8) return false;
    uint64_t size = BeN(data, at, 4);
    size_t head = 8;
    // A size of 1 means that the real size follows the type as 8 bytes, making the header 16 bytes
    // long. A size of 0 means that the box runs to the end.
    if (size == 1) {
      if (end - at < 16) return false;
      size = BeN(data, at + 8, 8);
      head = 16;
    } else if (size == 0) {
      size = end - at;
    }
    // Besides rejecting boxes that do not fit, this makes each round advance by at least the
    // header, so the loop ends.
    if (size < head || size > end - at) return false;
    out->push_back({data.substr(at + 4, 4), data.substr(at + head, size - head), base + at + head});
    at += size;
  }
  return true;
}

// Returns the first match as a pointer into the vector, so the vector must not grow while the
// pointer is in use.
Box* Find(std::vector<Box>& boxes, const std::string& type) {
  for (Box& b : boxes) {
    if (b.type == type) return &b;
  }
  return nullptr;
}

// The EXIF block of a JPEG: the TIFF data of its APP1 "Exif" segment.
std::string JpegExif(const std::string& jpeg) {
  // Skips the two-byte start marker; segments follow it.
  size_t at = 2;
  while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
    const unsigned char marker = static_cast<unsigned char>(jpeg[at + 1]);
    const size_t length = BeN(jpeg, at + 2, 2);
    // Marker 0xDA starts the scan, where compressed data follows and the segment walk no longer
    // works.
    if (marker == 0xDA || length < 2 || at + 2 + length > jpeg.size()) break;
    // The length counts its own 2 bytes but not the marker. Taking off those and the 6 bytes of
    // "Exif\0\0" leaves length - 8: a length of 20 holds 12 bytes of TIFF data.
    if (marker == 0xE1 && length > 8 && jpeg.compare(at + 4, 6, std::string("Exif\0\0", 6)) == 0)
      return jpeg.substr(at + 10, length - 8);
    at += 2 + length;
  }
  return std::string();
}

struct Item {
  uint16_t id = 0;
  int method = 0;     // 0: in the file, 1: in idat
  std::string data;   // method 0: the item's bytes
  std::vector<std::pair<uint64_t, uint64_t>> idatExtents;  // method 1: offset in idat, length
};

bool ParseIloc(const std::string& file, const Box& iloc, std::vector<Item>* items) {
  const std::string& b = iloc.body;
  const int version = static_cast<unsigned char>(b.at(0));
  // Each byte holds two widths, one per half: 0x44 means 4-byte offsets and 4-byte lengths.
  const size_t offsetSize = static_cast<unsigned char>(b.at(4)) >> 4, lengthSize = b.at(4) & 0xF;
  const size_t baseSize = static_cast<unsigned char>(b.at(5)) >> 4;
  const size_t indexSize = version >= 1 ? (b.at(5) & 0xF) : 0;
  if (version > 1) return false;
  size_t at = 6;
  const size_t count = BeN(b, at, 2);
  at += 2;
  for (size_t i = 0; i < count; ++i) {
    Item item;
    item.id = static_cast<uint16_t>(BeN(b, at, 2));
    at += 2;
    // Version 0 has no such field, so its items keep method 0, data in the file.
    if (version >= 1) item.method = BeN(b, at, 2) & 0xF, at += 2;
    at += 2;  // data reference index
    const uint64_t base = BeN(b, at, baseSize);
    at += baseSize;
    const size_t extents = BeN(b, at, 2);
    at += 2;
    for (size_t e = 0; e < extents; ++e) {
      at += indexSize;
      const uint64_t offset = BeN(b, at, offsetSize);
      at += offsetSize;
      const uint64_t length = BeN(b, at, lengthSize);
      at += lengthSize;
      if (item.method == 0) {
        if (base + offset + length > file.size()) return false;
        // Extents are joined here, which is why WriteIloc can write one extent for each item of
        // method 0.
        item.data += file.substr(base + offset, length);
      } else if (item.method == 1) {
        item.idatExtents.push_back({base + offset, length});
      } else {
        return false;
      }
    }
    items->push_back(item);
  }
  return true;
}

// mdatAt is the position of the first byte inside mdat. Items must be in the order in which
// EditHeif joins their data: with mdatAt 1000 and items of 300 and 50 bytes, they are placed at
// 1000 and 1300.
std::string WriteIloc(const std::vector<Item>& items, uint64_t mdatAt, HeifLayout layout) {
  const bool base = layout == HeifLayout::kBaseOffsets;
  std::string b;
  PutN(&b, 0x01000000, 4);         // version 1, no flags
  b.push_back(0x44);               // offsets and lengths of 4 bytes
  b.push_back(base ? 0x40 : 0x00);  // base offsets of 4 bytes or none, no index
  PutN(&b, items.size(), 2);
  uint64_t at = mdatAt;
  for (const Item& item : items) {
    PutN(&b, item.id, 2);
    PutN(&b, item.method, 2);
    PutN(&b, 0, 2);
    if (item.method == 0) {
      if (base) PutN(&b, at, 4);
      PutN(&b, 1, 2);
      PutN(&b, base ? 0 : at, 4);
      PutN(&b, item.data.size(), 4);
      at += item.data.size();
    } else {
      // The base is 0 because ParseIloc already added the old base to these offsets.
      if (base) PutN(&b, 0, 4);
      PutN(&b, item.idatExtents.size(), 2);
      for (const auto& [offset, length] : item.idatExtents) PutN(&b, offset, 4), PutN(&b, length, 4);
    }
  }
  return MakeBox("iloc", b);
}

}  // namespace

bool EditHeif(const std::string& in, const std::string& out, const HeifEdit& edit) {
  const std::string file = ReadFile(in);
  std::vector<Box> top;
  if (file.empty() || !Boxes(file, 0, file.size(), 0, &top)) return false;
  Box* ftyp = Find(top, "ftyp");
  Box* meta = Find(top, "meta");
  if (ftyp == nullptr || meta == nullptr || meta->body.size() < 4) return false;
  std::vector<Box> parts;
  // The children start at 4, after the version and flags of meta.
  if (!Boxes(meta->body, 4, meta->body.size(), meta->bodyAt, &parts)) return false;
  Box* pitm = Find(parts, "pitm");
  Box* iloc = Find(parts, "iloc");
  Box* iinf = Find(parts, "iinf");
  Box* iprp = Find(parts, "iprp");
  if (pitm == nullptr || iloc == nullptr || iinf == nullptr || iprp == nullptr) return false;
  const uint16_t primary = static_cast<uint16_t>(BeN(pitm->body, 4, 2));
  std::vector<Item> items;
  if (!ParseIloc(file, *iloc, &items)) return false;
  uint16_t nextId = 0;
  // One above the highest id in use, so the Exif item cannot clash with an existing one.
  for (const Item& item : items) nextId = std::max<uint16_t>(nextId, item.id);
  ++nextId;

  std::string iinfBody = iinf->body, irefBody;
  if (Box* iref = Find(parts, "iref")) irefBody = iref->body;
  if (!edit.exifFromJpeg.empty()) {
    const std::string tiff = JpegExif(ReadFile(edit.exifFromJpeg));
    if (tiff.empty() || iinfBody.at(0) != 0) return false;
    // The item: its info entry (version 2), a reference to the image it
    // describes, and its data: the offset of the TIFF header, then it.
    const uint64_t entries = BeN(iinfBody, 4, 2) + 1;
    // Version 0 of iinf keeps its entry count in two bytes at offset 4, so the count is raised in
    // place and the new entry goes at the end.
    iinfBody[4] = static_cast<char>(entries >> 8), iinfBody[5] = static_cast<char>(entries & 0xFF);
    std::string infe;
    PutN(&infe, 0x02000000, 4);
    PutN(&infe, nextId, 2);
    PutN(&infe, 0, 2);
    infe += "Exif";
    infe.push_back('\0');
    iinfBody += MakeBox("infe", infe);
    // Without an iref box, a new body begins with four zero bytes of version and flags; otherwise
    // the reference is appended to the existing ones.
    if (irefBody.empty()) PutN(&irefBody, 0, 4);
    std::string cdsc;
    PutN(&cdsc, nextId, 2);
    PutN(&cdsc, 1, 2);
    PutN(&cdsc, primary, 2);
    irefBody += MakeBox("cdsc", cdsc);
    Item exif;
    exif.id = nextId;
    // The offset is zero because the TIFF header comes directly after this field.
    PutN(&exif.data, 0, 4);
    exif.data += tiff;
    items.push_back(exif);
  }

  std::string iprpBody = iprp->body;
  if (edit.quarterTurns != 0) {
    std::vector<Box> props;
    if (!Boxes(iprp->body, 0, iprp->body.size(), 0, &props)) return false;
    Box* ipco = Find(props, "ipco");
    Box* ipma = Find(props, "ipma");
    if (ipco == nullptr || ipma == nullptr) return false;
    std::vector<Box> existing;
    if (!Boxes(ipco->body, 0, ipco->body.size(), 0, &existing)) return false;
    // The new property goes last in ipco, so with 5 existing ones its index is 6. Existing indexes
    // stay valid.
    const size_t index = existing.size() + 1;  // 1-based
    const std::string ipcoBody = ipco->body + MakeBox("irot", std::string(1, char(edit.quarterTurns & 3)));
    // The association, marked essential, in the primary image's entry.
    const std::string& m = ipma->body;
    const int version = static_cast<unsigned char>(m.at(0));
    // The lowest flag bit selects two-byte associations instead of one-byte ones.
    const bool wide = (m.at(3) & 1) != 0;
    const size_t idSize = version < 1 ? 2 : 4;
    std::string ipmaBody = m.substr(0, 8);
    size_t at = 8;
    const size_t count = BeN(m, 4, 4);
    bool added = false;
    for (size_t i = 0; i < count; ++i) {
      const uint64_t id = BeN(m, at, idSize);
      const size_t n = static_cast<unsigned char>(m.at(at + idSize));
      // The id, a count byte and n associations: with a 2-byte id and 3 narrow associations that
      // is 6 bytes.
      const size_t len = idSize + 1 + n * (wide ? 2 : 1);
      std::string entry = m.substr(at, len);
      if (id == primary) {
        entry[idSize] = static_cast<char>(n + 1);
        // The top bit marks the property essential and the rest is the index: 6 becomes 0x8006
        // when wide, 0x86 when narrow.
        if (wide) PutN(&entry, 0x8000 | index, 2);
        else entry.push_back(static_cast<char>(0x80 | index));
        added = true;
      }
      ipmaBody += entry;
      at += len;
    }
    if (!added) return false;
    iprpBody = MakeBox("ipco", ipcoBody) + MakeBox("ipma", ipmaBody);
  }

  // meta: the parts in their order, iinf, iref and iprp as edited and the
  // item locations last, once the data's place is known.
  auto metaBox = [&](uint64_t mdatAt) {
    std::string body = meta->body.substr(0, 4);
    for (const Box& b : parts) {
      // Both are written after the loop, so a file without an iref box takes the same path as one
      // with it.
      if (b.type == "iloc" || b.type == "iref") continue;
      if (b.type == "iinf") body += MakeBox("iinf", iinfBody);
      else if (b.type == "iprp") body += MakeBox("iprp", iprpBody);
      else body += MakeBox(b.type, b.body);
    }
    if (!irefBody.empty()) body += MakeBox("iref", irefBody);
    body += WriteIloc(items, mdatAt, edit.layout);
    return MakeBox("meta", body);
  };
  const std::string head = MakeBox("ftyp", ftyp->body);
  // The first metaBox call is only for its size, which does not depend on mdatAt because offsets
  // are always 4 bytes wide. The 8 is the mdat header: a head of 24 and a meta of 400 put the data
  // at 432.
  const uint64_t mdatAt = head.size() + metaBox(0).size() + 8;
  std::string mdat;
  for (const Item& item : items) mdat += item.data;
  WriteFile(out, head + metaBox(mdatAt) + MakeBox("mdat", mdat));
  return true;
}

}  // namespace testutil
