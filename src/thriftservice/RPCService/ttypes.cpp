// Written by tools/rpcgen/rpcgen.py from its tables: change the tables there, not this file.
#include "thriftservice/RPCService/ttypes.h"

#include <utility>

namespace RPCService {

using namespace ::platform::thrift;

// Turns the nine record types of the local RPC interface into Thrift structs and back. Read loops
// over field headers until the stop marker and hands each known id to its readFieldN, which fills
// one member; Write emits the members in ascending id order and ends with that stop marker. The
// ids must therefore agree between both halves and with the peer. Errors come back as TError
// values that test true on failure, and the first one ends the work. The code keeps no state
// outside the record and the protocol object passed in. String only renders a record as text.
TError Result_::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.Result_ read error: ");
  for (;;) {
    // Both start fresh on each pass, so if ReadFieldBegin fails before storing an id, the message
    // below reports 0 and not the number of the field that went before.
    int8_t type = 0;
    int16_t id = 0;
    // The header yields a type and an id but no name, so a value finds its member by number.
    // Renaming a member leaves peers unaffected, while giving Error the id 2 instead of 3 would
    // send its bytes to the reader of ID.
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.Result_ field " + std::to_string(id) + " read error: ");
    }
    // The stop test has to come before the switch. The marker has no value behind it, so neither a
    // field reader nor ReadFieldEnd may run for it. A struct without fields gets here on the first
    // pass and succeeds with its members untouched.
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    // For a known field the id alone picks the reader; type serves the stop test and Skip. The
    // peer has to send ids 1 and 2 as i32 and id 3 as a string.
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      case 2:
        e = readField2(iprot);
        break;
      case 3:
        e = readField3(iprot);
        break;
      default:
        // A field with an unknown id is consumed, not refused, so a peer may send more than is
        // known here. For an id 4, Skip takes the value off the stream according to its type, and
        // the next ReadFieldBegin starts at a header again; without it the value itself would be
        // taken for a header.
        e = iprot->Skip(type);
        break;
    }
    // Nothing is put in front of this error because the field reader has already added its own
    // text. Members filled on earlier passes keep their new values, so after a failure the record
    // may be half filled and callers have to go by the returned error, not by the contents.
    if (e) return e;
    // Runs after a skipped field as well, which keeps begin and end calls paired for known and
    // unknown ids alike. The name e2 keeps it apart from the e of the loop body.
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  // Reached through the stop marker alone: the breaks inside the switch leave only the switch, and
  // the other ways out of the loop return an error.
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.Result_ read struct end error: ");
  return TError();
}

// Reads into a local first, so a failed read leaves the member as it was. If id 1 comes twice, the
// second value replaces the first. If it does not come at all, the member keeps what it held
// before Read, which is 0 in a fresh record.
TError Result_::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  // In this body the name means the int32_t member, which hides the class of the same spelling.
  // std::move on an int32_t is a plain copy; it makes a difference for the string fields.
  Result_ = std::move(v);
  return TError();
}

// The field is written under the name "Id" while the member is ID. The difference has no effect on
// reading, as the number 2 is what gets matched.
TError Result_::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  ID = std::move(v);
  return TError();
}

// The text is read into v and then moved, so its buffer is handed over and not copied. An empty
// text is a valid value and leaves a fresh record looking just as if the field had not been sent.
TError Result_::readField3(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 3: ");
  // Error is the string member here, not the Error type that the handler interface returns. The
  // member hides the type throughout this class, so code in these methods that wanted the type
  // would need a qualified name.
  Error = std::move(v);
  return TError();
}

// Sends all three fields whatever they hold: with 0, 0 and an empty text there are still three
// fields and a stop marker. When a step fails the method returns at once and takes nothing back,
// so oprot has by then been given the earlier part of the struct.
TError Result_::Write(TProtocol* oprot) const {
  // The struct name passed on is "Result", without the underscore of the class, while the error
  // texts and String say Result_. The literal does not follow the class name, so renaming the
  // class must not change it.
  if (TError e = oprot->WriteStructBegin("Result")) return e.Prefixed("*RPCService.Result_ write struct begin error: ");
  if (TError e = writeField1(oprot)) return e;
  if (TError e = writeField2(oprot)) return e;
  if (TError e = writeField3(oprot)) return e;
  // Closes the field list that a reader loops over. Without the marker the reader would take
  // whatever follows the struct for another field header.
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  // Has to follow the field stop, mirroring Read, which calls ReadStructEnd after it has seen the
  // marker. The texts of these two closing steps differ in one word, "field" against "struct", and
  // neither names the record.
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// The header announces T_I32 and the value call must match it, because a receiver that does not
// know id 1 skips the value by that type. The three error texts tell which stage failed: begin,
// value or end.
TError Result_::writeField1(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("Result", T_I32, 1)) return e.Prefixed("*RPCService.Result_ write field begin error 1:Result: ");
  if (TError e = oprot->WriteI32(Result_)) return e.Prefixed("*RPCService.Result_.Result (1) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.Result_ write field end error 1:Result: ");
  return TError();
}

// If WriteI32 fails here, the error gets the text "*RPCService.Result_.Id (2) field write error: "
// and Write passes it on unchanged. The texts use the wire name Id, so searching the code for ID
// will not find them.
TError Result_::writeField2(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("Id", T_I32, 2)) return e.Prefixed("*RPCService.Result_ write field begin error 2:Id: ");
  if (TError e = oprot->WriteI32(ID)) return e.Prefixed("*RPCService.Result_.Id (2) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.Result_ write field end error 2:Id: ");
  return TError();
}

// The field goes out even when the text is empty, so a receiver has to look at the content of
// Error and cannot draw anything from the field being present.
TError Result_::writeField3(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("Error", T_STRING, 3)) return e.Prefixed("*RPCService.Result_ write field begin error 3:Error: ");
  if (TError e = oprot->WriteString(Error)) return e.Prefixed("*RPCService.Result_.Error (3) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.Result_ write field end error 3:Error: ");
  return TError();
}

// With the values 1, 7 and "x" the outcome is "Result_({Result_:1 ID:7 Error:x})". The labels are
// the C++ member names, not the wire names Result and Id. Texts are added without quotes or
// escapes, so the output is for people to read and cannot be reliably split back into fields.
std::string Result_::String() const {
  std::string s = "Result_({";
  s += "Result_:";
  s += std::to_string(Result_);
  s += " ID:";
  s += std::to_string(ID);
  s += " Error:";
  s += Error;
  s += "})";
  return s;
}

// Lets a caller print a pointer that may be null, which the member function cannot do. There is
// one overload per record type, chosen by the pointer's type, so a bare nullptr would be
// ambiguous.
std::string String(const Result_* p) { return p ? p->String() : "<nil>"; }

// Ids 1 to 6 are i32 and 7 to 10 are strings. FileType is the value type of the map that
// GetFileTypes returns; the map key lies outside the record, and nothing here compares it with
// FileTypeId.
TError FileType::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.FileType read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.FileType field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    // Fields may come in any order, since a pass looks at one id and no reader depends on a member
    // filled by another. FileCount sent ahead of FileTypeId gives the same record.
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      case 2:
        e = readField2(iprot);
        break;
      case 3:
        e = readField3(iprot);
        break;
      case 4:
        e = readField4(iprot);
        break;
      case 5:
        e = readField5(iprot);
        break;
      case 6:
        e = readField6(iprot);
        break;
      case 7:
        e = readField7(iprot);
        break;
      case 8:
        e = readField8(iprot);
        break;
      case 9:
        e = readField9(iprot);
        break;
      case 10:
        e = readField10(iprot);
        break;
      // Takes ids above 10 and also 0 and negative ones, which can occur because id is a signed
      // 16-bit number.
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.FileType read struct end error: ");
  return TError();
}

// Ids count per record: FileTypeId is 1 here but 2 in FileInfo. A field number means nothing
// without the struct it belongs to, and the error text below gives the number alone.
TError FileType::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  FileTypeId = std::move(v);
  return TError();
}

TError FileType::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  FileAttr = std::move(v);
  return TError();
}

TError FileType::readField3(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 3: ");
  // Assigns the member that shares the class's name. C++ allows such a member only while the class
  // declares no constructor of its own, so adding one to FileType would stop it from compiling.
  FileType = std::move(v);
  return TError();
}

// The count is stored as sent. It is a signed number and no range is checked, so a negative value
// gets through to whoever uses the record.
TError FileType::readField4(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 4: ");
  FileCount = std::move(v);
  return TError();
}

// FileThumb is a number, although the thumbnail members of FileInfo and RootPath are path texts.
// Reading it with ReadString would take the wrong bytes off the stream and upset all fields after
// it.
TError FileType::readField5(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 5: ");
  FileThumb = std::move(v);
  return TError();
}

TError FileType::readField6(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 6: ");
  FileChangeType = std::move(v);
  return TError();
}

// From this id on the fields are texts. The type of the local v, the ReadString call and the type
// of the member have to change together with the T_STRING in writeField7.
TError FileType::readField7(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 7: ");
  ChangedExtName = std::move(v);
  return TError();
}

TError FileType::readField8(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 8: ");
  FileTypeName = std::move(v);
  return TError();
}

// FileExName has id 9 and ChangedExtName id 7, both strings. If a peer mixed up the two numbers,
// decoding would still succeed and the texts would merely end up in each other's members.
TError FileType::readField9(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 9: ");
  FileExName = std::move(v);
  return TError();
}

TError FileType::readField10(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 10: ");
  FileTypeDetail = std::move(v);
  return TError();
}

// A field added to the generator's tables has to appear in a case of Read, a readFieldN, a
// writeFieldN called from here, and String. If the case were absent, Read would skip the value
// without an error and the member would keep its old contents.
TError FileType::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("FileType")) return e.Prefixed("*RPCService.FileType write struct begin error: ");
  if (TError e = writeField1(oprot)) return e;
  if (TError e = writeField2(oprot)) return e;
  if (TError e = writeField3(oprot)) return e;
  if (TError e = writeField4(oprot)) return e;
  if (TError e = writeField5(oprot)) return e;
  if (TError e = writeField6(oprot)) return e;
  if (TError e = writeField7(oprot)) return e;
  if (TError e = writeField8(oprot)) return e;
  if (TError e = writeField9(oprot)) return e;
  if (TError e = writeField10(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

TError FileType::writeField1(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileTypeId", T_I32, 1)) return e.Prefixed("*RPCService.FileType write field begin error 1:FileTypeId: ");
  if (TError e = oprot->WriteI32(FileTypeId)) return e.Prefixed("*RPCService.FileType.FileTypeId (1) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileType write field end error 1:FileTypeId: ");
  return TError();
}

TError FileType::writeField2(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileAttr", T_I32, 2)) return e.Prefixed("*RPCService.FileType write field begin error 2:FileAttr: ");
  if (TError e = oprot->WriteI32(FileAttr)) return e.Prefixed("*RPCService.FileType.FileAttr (2) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileType write field end error 2:FileAttr: ");
  return TError();
}

// Within the call below, FileType is the int32_t member, so a number is passed on and not a
// record. The same word is the struct name given to WriteStructBegin and the field name given
// here, and the two uses do not clash.
TError FileType::writeField3(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileType", T_I32, 3)) return e.Prefixed("*RPCService.FileType write field begin error 3:FileType: ");
  if (TError e = oprot->WriteI32(FileType)) return e.Prefixed("*RPCService.FileType.FileType (3) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileType write field end error 3:FileType: ");
  return TError();
}

// Sent as field 4 here, while FileLabel sends its own FileCount as field 14, so this function
// cannot be shared between the two records.
TError FileType::writeField4(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileCount", T_I32, 4)) return e.Prefixed("*RPCService.FileType write field begin error 4:FileCount: ");
  if (TError e = oprot->WriteI32(FileCount)) return e.Prefixed("*RPCService.FileType.FileCount (4) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileType write field end error 4:FileCount: ");
  return TError();
}

TError FileType::writeField5(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileThumb", T_I32, 5)) return e.Prefixed("*RPCService.FileType write field begin error 5:FileThumb: ");
  if (TError e = oprot->WriteI32(FileThumb)) return e.Prefixed("*RPCService.FileType.FileThumb (5) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileType write field end error 5:FileThumb: ");
  return TError();
}

TError FileType::writeField6(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileChangeType", T_I32, 6)) return e.Prefixed("*RPCService.FileType write field begin error 6:FileChangeType: ");
  if (TError e = oprot->WriteI32(FileChangeType)) return e.Prefixed("*RPCService.FileType.FileChangeType (6) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileType write field end error 6:FileChangeType: ");
  return TError();
}

// The first of the four text fields. T_STRING in the header and WriteString belong together: with
// T_I32 left in the header, a receiver that skips the field would step over the wrong amount of
// data.
TError FileType::writeField7(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("ChangedExtName", T_STRING, 7)) return e.Prefixed("*RPCService.FileType write field begin error 7:ChangedExtName: ");
  if (TError e = oprot->WriteString(ChangedExtName)) return e.Prefixed("*RPCService.FileType.ChangedExtName (7) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileType write field end error 7:ChangedExtName: ");
  return TError();
}

TError FileType::writeField8(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileTypeName", T_STRING, 8)) return e.Prefixed("*RPCService.FileType write field begin error 8:FileTypeName: ");
  if (TError e = oprot->WriteString(FileTypeName)) return e.Prefixed("*RPCService.FileType.FileTypeName (8) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileType write field end error 8:FileTypeName: ");
  return TError();
}

TError FileType::writeField9(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileExName", T_STRING, 9)) return e.Prefixed("*RPCService.FileType write field begin error 9:FileExName: ");
  if (TError e = oprot->WriteString(FileExName)) return e.Prefixed("*RPCService.FileType.FileExName (9) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileType write field end error 9:FileExName: ");
  return TError();
}

// WriteFieldEnd closes this field only. The stop marker is left to Write, so calling a writeFieldN
// on its own yields a fragment that Read could not find the end of.
TError FileType::writeField10(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileTypeDetail", T_STRING, 10)) return e.Prefixed("*RPCService.FileType write field begin error 10:FileTypeDetail: ");
  if (TError e = oprot->WriteString(FileTypeDetail)) return e.Prefixed("*RPCService.FileType.FileTypeDetail (10) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileType write field end error 10:FileTypeDetail: ");
  return TError();
}

// A fresh record gives "FileType({FileTypeId:0 FileAttr:0 FileType:0 FileCount:0 FileThumb:0
// FileChangeType:0 ChangedExtName: FileTypeName: FileExName: FileTypeDetail:})". An empty text
// shows as a label with nothing behind it.
std::string FileType::String() const {
  std::string s = "FileType({";
  s += "FileTypeId:";
  s += std::to_string(FileTypeId);
  // This label and the ones after it begin with a space, the first one does not. That puts one
  // space between fields and none next to the brackets.
  s += " FileAttr:";
  s += std::to_string(FileAttr);
  s += " FileType:";
  s += std::to_string(FileType);
  s += " FileCount:";
  s += std::to_string(FileCount);
  s += " FileThumb:";
  s += std::to_string(FileThumb);
  s += " FileChangeType:";
  s += std::to_string(FileChangeType);
  s += " ChangedExtName:";
  s += ChangedExtName;
  s += " FileTypeName:";
  s += FileTypeName;
  s += " FileExName:";
  s += FileExName;
  s += " FileTypeDetail:";
  s += FileTypeDetail;
  s += "})";
  return s;
}

// In this parameter list FileType is the record class again: the member hides it inside the class,
// not at namespace scope.
std::string String(const FileType* p) { return p ? p->String() : "<nil>"; }

// FileLabel travels both ways: AddFileLabel and UpateFileLabel take one, GetFileLabels and
// GetFileOfLabels return them. The record does not note which fields were sent, so in an update a
// field that was left out looks the same as one sent as 0 or as an empty text.
TError FileLabel::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.FileLabel read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.FileLabel field " + std::to_string(id) + " read error: ");
    }
    // The marker may come after any number of fields. From a peer that knows only ids 1 to 15 the
    // loop ends here with BeginDate and EndDate as they were, and the read still counts as a
    // success.
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      case 2:
        e = readField2(iprot);
        break;
      case 3:
        e = readField3(iprot);
        break;
      case 4:
        e = readField4(iprot);
        break;
      case 5:
        e = readField5(iprot);
        break;
      case 6:
        e = readField6(iprot);
        break;
      case 7:
        e = readField7(iprot);
        break;
      case 8:
        e = readField8(iprot);
        break;
      case 9:
        e = readField9(iprot);
        break;
      case 10:
        e = readField10(iprot);
        break;
      case 11:
        e = readField11(iprot);
        break;
      case 12:
        e = readField12(iprot);
        break;
      case 13:
        e = readField13(iprot);
        break;
      case 14:
        e = readField14(iprot);
        break;
      case 15:
        e = readField15(iprot);
        break;
      case 16:
        e = readField16(iprot);
        break;
      case 17:
        e = readField17(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.FileLabel read struct end error: ");
  return TError();
}

// The id of the label itself is field 1 here; FileInfo carries a member of the same name as field
// 6. A value of 0 can mean that 0 was sent or that nothing was.
TError FileLabel::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  FileLabelId = std::move(v);
  return TError();
}

// A plain int32_t despite a name so close to the record's own. The doubled F is also part of the
// wire name in writeField2, so it has to stay in both places.
TError FileLabel::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  FFileLabel = std::move(v);
  return TError();
}

TError FileLabel::readField3(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 3: ");
  LabelLevel = std::move(v);
  return TError();
}

TError FileLabel::readField4(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 4: ");
  CreateMode = std::move(v);
  return TError();
}

// Times travel as text and are stored just as they come. Nothing here parses them or checks a
// format, so a malformed time passes and has to be dealt with by the code that uses the record.
TError FileLabel::readField5(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 5: ");
  CreateTime = std::move(v);
  return TError();
}

// ModifyTime follows CreateTime with the same type, ids 6 and 5. FileInfo keeps this pair under 13
// and 12 and FileDetail under 4 and 3.
TError FileLabel::readField6(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 6: ");
  ModifyTime = std::move(v);
  return TError();
}

// The types in this record are not grouped: ids 1 to 4, 7, 8 and 13 to 15 are i32, while 5, 6, 9
// to 12, 16 and 17 are strings. The kind of a field cannot be told from its neighbours.
TError FileLabel::readField7(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 7: ");
  LabelAttr = std::move(v);
  return TError();
}

TError FileLabel::readField8(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 8: ");
  LabelType = std::move(v);
  return TError();
}

// The icon is taken as a string of any length and content, including an empty one. Whether it is
// usable is not looked at here.
TError FileLabel::readField9(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 9: ");
  SmallIcon = std::move(v);
  return TError();
}

TError FileLabel::readField10(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 10: ");
  LargeIcon = std::move(v);
  return TError();
}

// LabelName is the text of the label proper and LabelDetail, the next id, a second text. Both are
// optional on the wire, so a label without a name decodes without an error.
TError FileLabel::readField11(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 11: ");
  LabelName = std::move(v);
  return TError();
}

TError FileLabel::readField12(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 12: ");
  LabelDetail = std::move(v);
  return TError();
}

// LabelCount and the FileCount that follows are separate numbers sent by the peer. They are not
// worked out from anything in this record, and no check ties one to the other.
TError FileLabel::readField13(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 13: ");
  LabelCount = std::move(v);
  return TError();
}

TError FileLabel::readField14(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 14: ");
  FileCount = std::move(v);
  return TError();
}

// Holds a number and not a file record. A fresh label has 0 here, and a sent 0 cannot be told from
// a missing field.
TError FileLabel::readField15(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 15: ");
  FirstFileId = std::move(v);
  return TError();
}

TError FileLabel::readField16(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 16: ");
  BeginDate = std::move(v);
  return TError();
}

// BeginDate and EndDate are read on separate passes and may come in either order, so no reader
// could compare the two. A span whose end lies before its start is accepted.
TError FileLabel::readField17(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 17: ");
  EndDate = std::move(v);
  return TError();
}

// Reads the members directly and takes no lock, so no other thread may change the label while it
// is being written. A change halfway through would send a mix of old and new values.
TError FileLabel::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("FileLabel")) return e.Prefixed("*RPCService.FileLabel write struct begin error: ");
  if (TError e = writeField1(oprot)) return e;
  if (TError e = writeField2(oprot)) return e;
  if (TError e = writeField3(oprot)) return e;
  if (TError e = writeField4(oprot)) return e;
  if (TError e = writeField5(oprot)) return e;
  if (TError e = writeField6(oprot)) return e;
  if (TError e = writeField7(oprot)) return e;
  if (TError e = writeField8(oprot)) return e;
  if (TError e = writeField9(oprot)) return e;
  if (TError e = writeField10(oprot)) return e;
  if (TError e = writeField11(oprot)) return e;
  if (TError e = writeField12(oprot)) return e;
  if (TError e = writeField13(oprot)) return e;
  if (TError e = writeField14(oprot)) return e;
  if (TError e = writeField15(oprot)) return e;
  if (TError e = writeField16(oprot)) return e;
  if (TError e = writeField17(oprot)) return e;
  // Comes after all 17 fields. A field placed behind the marker would not be seen by Read, which
  // leaves its loop at this point.
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

TError FileLabel::writeField1(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileLabelId", T_I32, 1)) return e.Prefixed("*RPCService.FileLabel write field begin error 1:FileLabelId: ");
  if (TError e = oprot->WriteI32(FileLabelId)) return e.Prefixed("*RPCService.FileLabel.FileLabelId (1) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 1:FileLabelId: ");
  return TError();
}

// FFileLabel goes out under exactly that name with id 2. Message and header both repeat the
// literal, so a change of the name has to be made in the three error texts as well.
TError FileLabel::writeField2(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FFileLabel", T_I32, 2)) return e.Prefixed("*RPCService.FileLabel write field begin error 2:FFileLabel: ");
  if (TError e = oprot->WriteI32(FFileLabel)) return e.Prefixed("*RPCService.FileLabel.FFileLabel (2) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 2:FFileLabel: ");
  return TError();
}

TError FileLabel::writeField3(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("LabelLevel", T_I32, 3)) return e.Prefixed("*RPCService.FileLabel write field begin error 3:LabelLevel: ");
  if (TError e = oprot->WriteI32(LabelLevel)) return e.Prefixed("*RPCService.FileLabel.LabelLevel (3) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 3:LabelLevel: ");
  return TError();
}

TError FileLabel::writeField4(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("CreateMode", T_I32, 4)) return e.Prefixed("*RPCService.FileLabel write field begin error 4:CreateMode: ");
  if (TError e = oprot->WriteI32(CreateMode)) return e.Prefixed("*RPCService.FileLabel.CreateMode (4) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 4:CreateMode: ");
  return TError();
}

// Switches to T_STRING for ids 5 and 6 before the numbers resume at 7. An empty time is sent as an
// empty string and is not left out.
TError FileLabel::writeField5(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("CreateTime", T_STRING, 5)) return e.Prefixed("*RPCService.FileLabel write field begin error 5:CreateTime: ");
  if (TError e = oprot->WriteString(CreateTime)) return e.Prefixed("*RPCService.FileLabel.CreateTime (5) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 5:CreateTime: ");
  return TError();
}

TError FileLabel::writeField6(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("ModifyTime", T_STRING, 6)) return e.Prefixed("*RPCService.FileLabel write field begin error 6:ModifyTime: ");
  if (TError e = oprot->WriteString(ModifyTime)) return e.Prefixed("*RPCService.FileLabel.ModifyTime (6) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 6:ModifyTime: ");
  return TError();
}

// Back to T_I32 after the two time texts. Copying the body of a neighbour would carry over the
// wrong type, since this record changes between numbers and texts five times.
TError FileLabel::writeField7(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("LabelAttr", T_I32, 7)) return e.Prefixed("*RPCService.FileLabel write field begin error 7:LabelAttr: ");
  if (TError e = oprot->WriteI32(LabelAttr)) return e.Prefixed("*RPCService.FileLabel.LabelAttr (7) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 7:LabelAttr: ");
  return TError();
}

TError FileLabel::writeField8(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("LabelType", T_I32, 8)) return e.Prefixed("*RPCService.FileLabel write field begin error 8:LabelType: ");
  if (TError e = oprot->WriteI32(LabelType)) return e.Prefixed("*RPCService.FileLabel.LabelType (8) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 8:LabelType: ");
  return TError();
}

TError FileLabel::writeField9(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("SmallIcon", T_STRING, 9)) return e.Prefixed("*RPCService.FileLabel write field begin error 9:SmallIcon: ");
  if (TError e = oprot->WriteString(SmallIcon)) return e.Prefixed("*RPCService.FileLabel.SmallIcon (9) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 9:SmallIcon: ");
  return TError();
}

TError FileLabel::writeField10(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("LargeIcon", T_STRING, 10)) return e.Prefixed("*RPCService.FileLabel write field begin error 10:LargeIcon: ");
  if (TError e = oprot->WriteString(LargeIcon)) return e.Prefixed("*RPCService.FileLabel.LargeIcon (10) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 10:LargeIcon: ");
  return TError();
}

// If WriteString fails, Write returns with ids 1 to 10 already handed to oprot and no stop marker
// behind them, so what has been written up to then is not a complete struct.
TError FileLabel::writeField11(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("LabelName", T_STRING, 11)) return e.Prefixed("*RPCService.FileLabel write field begin error 11:LabelName: ");
  if (TError e = oprot->WriteString(LabelName)) return e.Prefixed("*RPCService.FileLabel.LabelName (11) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 11:LabelName: ");
  return TError();
}

TError FileLabel::writeField12(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("LabelDetail", T_STRING, 12)) return e.Prefixed("*RPCService.FileLabel write field begin error 12:LabelDetail: ");
  if (TError e = oprot->WriteString(LabelDetail)) return e.Prefixed("*RPCService.FileLabel.LabelDetail (12) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 12:LabelDetail: ");
  return TError();
}

TError FileLabel::writeField13(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("LabelCount", T_I32, 13)) return e.Prefixed("*RPCService.FileLabel write field begin error 13:LabelCount: ");
  if (TError e = oprot->WriteI32(LabelCount)) return e.Prefixed("*RPCService.FileLabel.LabelCount (13) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 13:LabelCount: ");
  return TError();
}

// Number 14 appears in the header and in all three messages, once per stage. The messages are how
// a failure is traced to a field, so the number there has to stay equal to the one in the header.
TError FileLabel::writeField14(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileCount", T_I32, 14)) return e.Prefixed("*RPCService.FileLabel write field begin error 14:FileCount: ");
  if (TError e = oprot->WriteI32(FileCount)) return e.Prefixed("*RPCService.FileLabel.FileCount (14) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 14:FileCount: ");
  return TError();
}

TError FileLabel::writeField15(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FirstFileId", T_I32, 15)) return e.Prefixed("*RPCService.FileLabel write field begin error 15:FirstFileId: ");
  if (TError e = oprot->WriteI32(FirstFileId)) return e.Prefixed("*RPCService.FileLabel.FirstFileId (15) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 15:FirstFileId: ");
  return TError();
}

TError FileLabel::writeField16(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("BeginDate", T_STRING, 16)) return e.Prefixed("*RPCService.FileLabel write field begin error 16:BeginDate: ");
  if (TError e = oprot->WriteString(BeginDate)) return e.Prefixed("*RPCService.FileLabel.BeginDate (16) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 16:BeginDate: ");
  return TError();
}

// Sent last and, like BeginDate, sent even when empty. A receiver that wants to know whether the
// label has a date span has to test the two texts.
TError FileLabel::writeField17(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("EndDate", T_STRING, 17)) return e.Prefixed("*RPCService.FileLabel write field begin error 17:EndDate: ");
  if (TError e = oprot->WriteString(EndDate)) return e.Prefixed("*RPCService.FileLabel.EndDate (17) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLabel write field end error 17:EndDate: ");
  return TError();
}

// Lists the members in id order, so numbers and texts alternate as they do on the wire. Numbers
// pass through std::to_string because adding an int32_t to a std::string with += would append a
// single character and not its digits.
std::string FileLabel::String() const {
  std::string s = "FileLabel({";
  s += "FileLabelId:";
  s += std::to_string(FileLabelId);
  s += " FFileLabel:";
  s += std::to_string(FFileLabel);
  s += " LabelLevel:";
  s += std::to_string(LabelLevel);
  s += " CreateMode:";
  s += std::to_string(CreateMode);
  s += " CreateTime:";
  s += CreateTime;
  s += " ModifyTime:";
  s += ModifyTime;
  s += " LabelAttr:";
  s += std::to_string(LabelAttr);
  s += " LabelType:";
  s += std::to_string(LabelType);
  s += " SmallIcon:";
  s += SmallIcon;
  s += " LargeIcon:";
  s += LargeIcon;
  s += " LabelName:";
  s += LabelName;
  s += " LabelDetail:";
  s += LabelDetail;
  s += " LabelCount:";
  s += std::to_string(LabelCount);
  s += " FileCount:";
  s += std::to_string(FileCount);
  s += " FirstFileId:";
  s += std::to_string(FirstFileId);
  s += " BeginDate:";
  s += BeginDate;
  s += " EndDate:";
  s += EndDate;
  s += "})";
  return s;
}

// The dereference happens only when p is not null. The text comes back by value, so it stays valid
// after the label is gone.
std::string String(const FileLabel* p) { return p ? p->String() : "<nil>"; }

// The longest record, with ids 1 to 25. It repeats several values found in the other types under
// different numbers, and FileSize at 15 is the single 64-bit field in any of them. Files come back
// from GetFileInfos as a map and from GetFileInfoByFileId one at a time.
TError FileInfo::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.FileInfo read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    // If the stream breaks off between two fields, the failure shows up here. The text then names
    // FileInfo and the id as far as it was stored, and the fields read so far stay in the record.
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.FileInfo field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      case 2:
        e = readField2(iprot);
        break;
      case 3:
        e = readField3(iprot);
        break;
      case 4:
        e = readField4(iprot);
        break;
      case 5:
        e = readField5(iprot);
        break;
      case 6:
        e = readField6(iprot);
        break;
      case 7:
        e = readField7(iprot);
        break;
      case 8:
        e = readField8(iprot);
        break;
      case 9:
        e = readField9(iprot);
        break;
      case 10:
        e = readField10(iprot);
        break;
      case 11:
        e = readField11(iprot);
        break;
      case 12:
        e = readField12(iprot);
        break;
      case 13:
        e = readField13(iprot);
        break;
      case 14:
        e = readField14(iprot);
        break;
      case 15:
        e = readField15(iprot);
        break;
      case 16:
        e = readField16(iprot);
        break;
      case 17:
        e = readField17(iprot);
        break;
      case 18:
        e = readField18(iprot);
        break;
      case 19:
        e = readField19(iprot);
        break;
      case 20:
        e = readField20(iprot);
        break;
      case 21:
        e = readField21(iprot);
        break;
      case 22:
        e = readField22(iprot);
        break;
      case 23:
        e = readField23(iprot);
        break;
      case 24:
        e = readField24(iprot);
        break;
      case 25:
        e = readField25(iprot);
        break;
      // Skipping goes by the type in the header, so an unknown field may be of a kind this record
      // does not use itself, such as a list or a nested struct.
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.FileInfo read struct end error: ");
  return TError();
}

// FileId is field 1 here and in FileDetail, which is also what several calls such as
// GetFileInfoByFileId take as their argument. No uniqueness is checked at this level.
TError FileInfo::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  FileId = std::move(v);
  return TError();
}

TError FileInfo::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  FileTypeId = std::move(v);
  return TError();
}

TError FileInfo::readField3(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 3: ");
  FileAttr = std::move(v);
  return TError();
}

// FileInfo has a number called FileType, and inside this class that name hides the record type
// FileType. The matching members of that record, FileTypeId, FileAttr and FileType, have ids 1 to
// 3 there and 2 to 4 here.
TError FileInfo::readField4(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 4: ");
  FileType = std::move(v);
  return TError();
}

// A number that goes with a FileDetail record, whose own FileDetailId is field 2. The detail
// record itself is not nested here; GetFileOfDetailById returns one for such an id.
TError FileInfo::readField5(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 5: ");
  FileDetailId = std::move(v);
  return TError();
}

TError FileInfo::readField6(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 6: ");
  FileLabelId = std::move(v);
  return TError();
}

TError FileInfo::readField7(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 7: ");
  RootPathId = std::move(v);
  return TError();
}

// Gives a count only. The labels are not part of this record; the interface hands them out by file
// id through GetFileOfLabelIds and GetFileOfLabels. Nothing here keeps the number in step with
// those lists.
TError FileInfo::readField8(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 8: ");
  FileLabelCount = std::move(v);
  return TError();
}

TError FileInfo::readField9(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 9: ");
  FileName = std::move(v);
  return TError();
}

// A number between two texts, ids 9 and 11. The run of i32 fields from 1 to 8 is broken by
// FileName and taken up again here.
TError FileInfo::readField10(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 10: ");
  FileSource = std::move(v);
  return TError();
}

TError FileInfo::readField11(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 11: ");
  ImportTime = std::move(v);
  return TError();
}

// Field 12 is the middle one of three time texts, after ImportTime and before ModifyTime. All are
// strings, so swapped ids would not be noticed while decoding.
TError FileInfo::readField12(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 12: ");
  CreateTime = std::move(v);
  return TError();
}

TError FileInfo::readField13(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 13: ");
  ModifyTime = std::move(v);
  return TError();
}

TError FileInfo::readField14(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 14: ");
  FileState = std::move(v);
  return TError();
}

// The size needs 64 bits: 3000000000 bytes is more than an int32_t can hold, whose largest value
// is 2147483647. The local must be int64_t too, because ReadI64 writes through the pointer it is
// given.
TError FileInfo::readField15(TProtocol* iprot) {
  int64_t v = 0;
  if (TError e = iprot->ReadI64(&v)) return e.Prefixed("error reading field 15: ");
  FileSize = std::move(v);
  return TError();
}

// Kept as text and not checked. A value of the wrong length or with characters outside the
// hexadecimal digits is stored all the same.
TError FileInfo::readField16(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 16: ");
  FileMD5 = std::move(v);
  return TError();
}

TError FileInfo::readField17(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 17: ");
  FilePath = std::move(v);
  return TError();
}

// An int32_t and not a bool, so values other than 0 and 1 are kept as they are. Code that tests it
// has to decide for itself how to treat a 2.
TError FileInfo::readField18(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 18: ");
  IsInvalid = std::move(v);
  return TError();
}

// Lat is a whole number, and so is Long. No scaling takes place here, so a fraction has to be
// expressed by sender and receiver agreeing on a unit.
TError FileInfo::readField19(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 19: ");
  Lat = std::move(v);
  return TError();
}

TError FileInfo::readField20(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 20: ");
  Long = std::move(v);
  return TError();
}

// The spelling CrtlLevel is the wire name as well and has to be matched as it stands wherever the
// name is used.
TError FileInfo::readField21(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 21: ");
  CrtlLevel = std::move(v);
  return TError();
}

TError FileInfo::readField22(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 22: ");
  ThumbnailPath = std::move(v);
  return TError();
}

// Title, Sketch and FileDetail, ids 23 to 25, also make up the end of the FileDetail record, where
// they are 5 to 7. A change to one of these texts has to be made in both records by the code that
// fills them, as nothing here links the two.
TError FileInfo::readField23(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 23: ");
  Title = std::move(v);
  return TError();
}

TError FileInfo::readField24(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 24: ");
  Sketch = std::move(v);
  return TError();
}

// FileDetail is a text in this record. Inside FileInfo the name hides the record type FileDetail,
// so assigning a whole detail record here would not compile.
TError FileInfo::readField25(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 25: ");
  FileDetail = std::move(v);
  return TError();
}

// Sends all 25 fields for any file, so a map of many files carries the empty texts and zeros of
// each one as well. The record is not altered.
TError FileInfo::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("FileInfo")) return e.Prefixed("*RPCService.FileInfo write struct begin error: ");
  if (TError e = writeField1(oprot)) return e;
  if (TError e = writeField2(oprot)) return e;
  if (TError e = writeField3(oprot)) return e;
  if (TError e = writeField4(oprot)) return e;
  if (TError e = writeField5(oprot)) return e;
  if (TError e = writeField6(oprot)) return e;
  if (TError e = writeField7(oprot)) return e;
  if (TError e = writeField8(oprot)) return e;
  if (TError e = writeField9(oprot)) return e;
  if (TError e = writeField10(oprot)) return e;
  if (TError e = writeField11(oprot)) return e;
  if (TError e = writeField12(oprot)) return e;
  if (TError e = writeField13(oprot)) return e;
  if (TError e = writeField14(oprot)) return e;
  if (TError e = writeField15(oprot)) return e;
  if (TError e = writeField16(oprot)) return e;
  if (TError e = writeField17(oprot)) return e;
  if (TError e = writeField18(oprot)) return e;
  if (TError e = writeField19(oprot)) return e;
  if (TError e = writeField20(oprot)) return e;
  if (TError e = writeField21(oprot)) return e;
  if (TError e = writeField22(oprot)) return e;
  if (TError e = writeField23(oprot)) return e;
  if (TError e = writeField24(oprot)) return e;
  if (TError e = writeField25(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

TError FileInfo::writeField1(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileId", T_I32, 1)) return e.Prefixed("*RPCService.FileInfo write field begin error 1:FileId: ");
  if (TError e = oprot->WriteI32(FileId)) return e.Prefixed("*RPCService.FileInfo.FileId (1) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 1:FileId: ");
  return TError();
}

TError FileInfo::writeField2(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileTypeId", T_I32, 2)) return e.Prefixed("*RPCService.FileInfo write field begin error 2:FileTypeId: ");
  if (TError e = oprot->WriteI32(FileTypeId)) return e.Prefixed("*RPCService.FileInfo.FileTypeId (2) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 2:FileTypeId: ");
  return TError();
}

TError FileInfo::writeField3(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileAttr", T_I32, 3)) return e.Prefixed("*RPCService.FileInfo write field begin error 3:FileAttr: ");
  if (TError e = oprot->WriteI32(FileAttr)) return e.Prefixed("*RPCService.FileInfo.FileAttr (3) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 3:FileAttr: ");
  return TError();
}

// WriteI32 takes the number stored in FileType. It is field 4, one higher than in the FileType
// record, because FileId comes first here and shifts the three shared fields along.
TError FileInfo::writeField4(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileType", T_I32, 4)) return e.Prefixed("*RPCService.FileInfo write field begin error 4:FileType: ");
  if (TError e = oprot->WriteI32(FileType)) return e.Prefixed("*RPCService.FileInfo.FileType (4) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 4:FileType: ");
  return TError();
}

// Only the id of the detail is sent. A receiver that needs the detail's own times has to ask for
// that record separately, since CreateTime and ModifyTime below are those of this one.
TError FileInfo::writeField5(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileDetailId", T_I32, 5)) return e.Prefixed("*RPCService.FileInfo write field begin error 5:FileDetailId: ");
  if (TError e = oprot->WriteI32(FileDetailId)) return e.Prefixed("*RPCService.FileInfo.FileDetailId (5) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 5:FileDetailId: ");
  return TError();
}

TError FileInfo::writeField6(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileLabelId", T_I32, 6)) return e.Prefixed("*RPCService.FileInfo write field begin error 6:FileLabelId: ");
  if (TError e = oprot->WriteI32(FileLabelId)) return e.Prefixed("*RPCService.FileInfo.FileLabelId (6) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 6:FileLabelId: ");
  return TError();
}

TError FileInfo::writeField7(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("RootPathId", T_I32, 7)) return e.Prefixed("*RPCService.FileInfo write field begin error 7:RootPathId: ");
  if (TError e = oprot->WriteI32(RootPathId)) return e.Prefixed("*RPCService.FileInfo.RootPathId (7) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 7:RootPathId: ");
  return TError();
}

TError FileInfo::writeField8(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileLabelCount", T_I32, 8)) return e.Prefixed("*RPCService.FileInfo write field begin error 8:FileLabelCount: ");
  if (TError e = oprot->WriteI32(FileLabelCount)) return e.Prefixed("*RPCService.FileInfo.FileLabelCount (8) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 8:FileLabelCount: ");
  return TError();
}

TError FileInfo::writeField9(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileName", T_STRING, 9)) return e.Prefixed("*RPCService.FileInfo write field begin error 9:FileName: ");
  if (TError e = oprot->WriteString(FileName)) return e.Prefixed("*RPCService.FileInfo.FileName (9) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 9:FileName: ");
  return TError();
}

TError FileInfo::writeField10(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileSource", T_I32, 10)) return e.Prefixed("*RPCService.FileInfo write field begin error 10:FileSource: ");
  if (TError e = oprot->WriteI32(FileSource)) return e.Prefixed("*RPCService.FileInfo.FileSource (10) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 10:FileSource: ");
  return TError();
}

TError FileInfo::writeField11(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("ImportTime", T_STRING, 11)) return e.Prefixed("*RPCService.FileInfo write field begin error 11:ImportTime: ");
  if (TError e = oprot->WriteString(ImportTime)) return e.Prefixed("*RPCService.FileInfo.ImportTime (11) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 11:ImportTime: ");
  return TError();
}

TError FileInfo::writeField12(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("CreateTime", T_STRING, 12)) return e.Prefixed("*RPCService.FileInfo write field begin error 12:CreateTime: ");
  if (TError e = oprot->WriteString(CreateTime)) return e.Prefixed("*RPCService.FileInfo.CreateTime (12) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 12:CreateTime: ");
  return TError();
}

TError FileInfo::writeField13(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("ModifyTime", T_STRING, 13)) return e.Prefixed("*RPCService.FileInfo write field begin error 13:ModifyTime: ");
  if (TError e = oprot->WriteString(ModifyTime)) return e.Prefixed("*RPCService.FileInfo.ModifyTime (13) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 13:ModifyTime: ");
  return TError();
}

TError FileInfo::writeField14(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileState", T_I32, 14)) return e.Prefixed("*RPCService.FileInfo write field begin error 14:FileState: ");
  if (TError e = oprot->WriteI32(FileState)) return e.Prefixed("*RPCService.FileInfo.FileState (14) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 14:FileState: ");
  return TError();
}

// T_I64, WriteI64 and the int64_t member go together. A 32-bit write under this header would make
// the receiver take part of the following field for the upper half of the size.
TError FileInfo::writeField15(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileSize", T_I64, 15)) return e.Prefixed("*RPCService.FileInfo write field begin error 15:FileSize: ");
  if (TError e = oprot->WriteI64(FileSize)) return e.Prefixed("*RPCService.FileInfo.FileSize (15) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 15:FileSize: ");
  return TError();
}

TError FileInfo::writeField16(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileMD5", T_STRING, 16)) return e.Prefixed("*RPCService.FileInfo write field begin error 16:FileMD5: ");
  if (TError e = oprot->WriteString(FileMD5)) return e.Prefixed("*RPCService.FileInfo.FileMD5 (16) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 16:FileMD5: ");
  return TError();
}

TError FileInfo::writeField17(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FilePath", T_STRING, 17)) return e.Prefixed("*RPCService.FileInfo write field begin error 17:FilePath: ");
  if (TError e = oprot->WriteString(FilePath)) return e.Prefixed("*RPCService.FileInfo.FilePath (17) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 17:FilePath: ");
  return TError();
}

// Sent as T_I32, not as a Thrift bool. Changing the header type alone would break receivers that
// read field 18 with an i32 call, as readField18 does.
TError FileInfo::writeField18(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("IsInvalid", T_I32, 18)) return e.Prefixed("*RPCService.FileInfo write field begin error 18:IsInvalid: ");
  if (TError e = oprot->WriteI32(IsInvalid)) return e.Prefixed("*RPCService.FileInfo.IsInvalid (18) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 18:IsInvalid: ");
  return TError();
}

// Field 19 here but field 2 in ComputerInfo, both T_I32. The number goes out unscaled, just as it
// is stored.
TError FileInfo::writeField19(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("Lat", T_I32, 19)) return e.Prefixed("*RPCService.FileInfo write field begin error 19:Lat: ");
  if (TError e = oprot->WriteI32(Lat)) return e.Prefixed("*RPCService.FileInfo.Lat (19) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 19:Lat: ");
  return TError();
}

TError FileInfo::writeField20(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("Long", T_I32, 20)) return e.Prefixed("*RPCService.FileInfo write field begin error 20:Long: ");
  if (TError e = oprot->WriteI32(Long)) return e.Prefixed("*RPCService.FileInfo.Long (20) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 20:Long: ");
  return TError();
}

TError FileInfo::writeField21(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("CrtlLevel", T_I32, 21)) return e.Prefixed("*RPCService.FileInfo write field begin error 21:CrtlLevel: ");
  if (TError e = oprot->WriteI32(CrtlLevel)) return e.Prefixed("*RPCService.FileInfo.CrtlLevel (21) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 21:CrtlLevel: ");
  return TError();
}

// The path is sent as plain text and may be empty. Nothing checks that a file exists there, and
// its relation to FilePath in field 17 is not examined.
TError FileInfo::writeField22(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("ThumbnailPath", T_STRING, 22)) return e.Prefixed("*RPCService.FileInfo write field begin error 22:ThumbnailPath: ");
  if (TError e = oprot->WriteString(ThumbnailPath)) return e.Prefixed("*RPCService.FileInfo.ThumbnailPath (22) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 22:ThumbnailPath: ");
  return TError();
}

TError FileInfo::writeField23(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("Title", T_STRING, 23)) return e.Prefixed("*RPCService.FileInfo write field begin error 23:Title: ");
  if (TError e = oprot->WriteString(Title)) return e.Prefixed("*RPCService.FileInfo.Title (23) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 23:Title: ");
  return TError();
}

TError FileInfo::writeField24(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("Sketch", T_STRING, 24)) return e.Prefixed("*RPCService.FileInfo write field begin error 24:Sketch: ");
  if (TError e = oprot->WriteString(Sketch)) return e.Prefixed("*RPCService.FileInfo.Sketch (24) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 24:Sketch: ");
  return TError();
}

// The header name is "FileDetail" and the type T_STRING, so a receiver gets a text here. A nested
// struct of that name would need a struct type in the header and its own Write.
TError FileInfo::writeField25(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileDetail", T_STRING, 25)) return e.Prefixed("*RPCService.FileInfo write field begin error 25:FileDetail: ");
  if (TError e = oprot->WriteString(FileDetail)) return e.Prefixed("*RPCService.FileInfo.FileDetail (25) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileInfo write field end error 25:FileDetail: ");
  return TError();
}

// Contains the complete texts, among them both paths, the hash and the detail text, with no
// cut-off. The result can therefore be long when the texts are.
std::string FileInfo::String() const {
  std::string s = "FileInfo({";
  s += "FileId:";
  s += std::to_string(FileId);
  s += " FileTypeId:";
  s += std::to_string(FileTypeId);
  s += " FileAttr:";
  s += std::to_string(FileAttr);
  s += " FileType:";
  s += std::to_string(FileType);
  s += " FileDetailId:";
  s += std::to_string(FileDetailId);
  s += " FileLabelId:";
  s += std::to_string(FileLabelId);
  s += " RootPathId:";
  s += std::to_string(RootPathId);
  s += " FileLabelCount:";
  s += std::to_string(FileLabelCount);
  s += " FileName:";
  s += FileName;
  s += " FileSource:";
  s += std::to_string(FileSource);
  s += " ImportTime:";
  s += ImportTime;
  s += " CreateTime:";
  s += CreateTime;
  s += " ModifyTime:";
  s += ModifyTime;
  s += " FileState:";
  s += std::to_string(FileState);
  s += " FileSize:";
  // Overload resolution picks a 64-bit version of std::to_string, so a size of 3000000000 is
  // printed in full.
  s += std::to_string(FileSize);
  s += " FileMD5:";
  s += FileMD5;
  s += " FilePath:";
  s += FilePath;
  s += " IsInvalid:";
  s += std::to_string(IsInvalid);
  s += " Lat:";
  s += std::to_string(Lat);
  s += " Long:";
  s += std::to_string(Long);
  s += " CrtlLevel:";
  s += std::to_string(CrtlLevel);
  s += " ThumbnailPath:";
  s += ThumbnailPath;
  s += " Title:";
  s += Title;
  s += " Sketch:";
  s += Sketch;
  s += " FileDetail:";
  s += FileDetail;
  s += "})";
  return s;
}

// The test for null is needed because p->String() reads members of the record and must not run on
// a null pointer.
std::string String(const FileInfo* p) { return p ? p->String() : "<nil>"; }

// Ids 1 and 3 are i32, the other five are texts. RootPath is what GetFileRootPaths returns in a
// list, so the order of several paths is that of the list and no key goes with them.
TError RootPath::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.RootPath read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.RootPath field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      case 2:
        e = readField2(iprot);
        break;
      case 3:
        e = readField3(iprot);
        break;
      case 4:
        e = readField4(iprot);
        break;
      case 5:
        e = readField5(iprot);
        break;
      case 6:
        e = readField6(iprot);
        break;
      case 7:
        e = readField7(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.RootPath read struct end error: ");
  return TError();
}

// FileLoadPathId and FileRPID are two different numbers in one record, ids 1 and 3, with a text in
// between. Nothing in the decoding relates them to each other.
TError RootPath::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  FileLoadPathId = std::move(v);
  return TError();
}

// ImportTime is field 2 here and field 11 in FileInfo. It is again unparsed text, so two records
// can be compared by time only if their senders use the same format.
TError RootPath::readField2(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 2: ");
  ImportTime = std::move(v);
  return TError();
}

TError RootPath::readField3(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 3: ");
  FileRPID = std::move(v);
  return TError();
}

// RFilePath at 4 and FilePath at 6 are separate members that both take strings, and so are the two
// thumbnail members at 5 and 7. Mixed-up ids would decode without an error and exchange the paths.
TError RootPath::readField4(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 4: ");
  RFilePath = std::move(v);
  return TError();
}

TError RootPath::readField5(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 5: ");
  RThumbnailPath = std::move(v);
  return TError();
}

// The path is stored unchanged: separators are not converted, a trailing one is not removed, and
// it is not joined with RFilePath.
TError RootPath::readField6(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 6: ");
  FilePath = std::move(v);
  return TError();
}

TError RootPath::readField7(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 7: ");
  ThumbnailPath = std::move(v);
  return TError();
}

// The four path texts go out separately in the order 4 to 7, the two with the leading R first. A
// record with only some of them filled is still sent whole, with empty strings for the rest.
TError RootPath::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("RootPath")) return e.Prefixed("*RPCService.RootPath write struct begin error: ");
  if (TError e = writeField1(oprot)) return e;
  if (TError e = writeField2(oprot)) return e;
  if (TError e = writeField3(oprot)) return e;
  if (TError e = writeField4(oprot)) return e;
  if (TError e = writeField5(oprot)) return e;
  if (TError e = writeField6(oprot)) return e;
  if (TError e = writeField7(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

TError RootPath::writeField1(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileLoadPathId", T_I32, 1)) return e.Prefixed("*RPCService.RootPath write field begin error 1:FileLoadPathId: ");
  if (TError e = oprot->WriteI32(FileLoadPathId)) return e.Prefixed("*RPCService.RootPath.FileLoadPathId (1) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.RootPath write field end error 1:FileLoadPathId: ");
  return TError();
}

TError RootPath::writeField2(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("ImportTime", T_STRING, 2)) return e.Prefixed("*RPCService.RootPath write field begin error 2:ImportTime: ");
  if (TError e = oprot->WriteString(ImportTime)) return e.Prefixed("*RPCService.RootPath.ImportTime (2) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.RootPath write field end error 2:ImportTime: ");
  return TError();
}

// A number between two texts, so its header is T_I32 while those of fields 2 and 4 are T_STRING. A
// receiver relies on that when it skips the field.
TError RootPath::writeField3(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileRPID", T_I32, 3)) return e.Prefixed("*RPCService.RootPath write field begin error 3:FileRPID: ");
  if (TError e = oprot->WriteI32(FileRPID)) return e.Prefixed("*RPCService.RootPath.FileRPID (3) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.RootPath write field end error 3:FileRPID: ");
  return TError();
}

TError RootPath::writeField4(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("RFilePath", T_STRING, 4)) return e.Prefixed("*RPCService.RootPath write field begin error 4:RFilePath: ");
  if (TError e = oprot->WriteString(RFilePath)) return e.Prefixed("*RPCService.RootPath.RFilePath (4) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.RootPath write field end error 4:RFilePath: ");
  return TError();
}

// Says RThumbnailPath in the header and in all three messages, which sets its errors apart from
// those of ThumbnailPath in field 7.
TError RootPath::writeField5(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("RThumbnailPath", T_STRING, 5)) return e.Prefixed("*RPCService.RootPath write field begin error 5:RThumbnailPath: ");
  if (TError e = oprot->WriteString(RThumbnailPath)) return e.Prefixed("*RPCService.RootPath.RThumbnailPath (5) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.RootPath write field end error 5:RThumbnailPath: ");
  return TError();
}

TError RootPath::writeField6(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FilePath", T_STRING, 6)) return e.Prefixed("*RPCService.RootPath write field begin error 6:FilePath: ");
  if (TError e = oprot->WriteString(FilePath)) return e.Prefixed("*RPCService.RootPath.FilePath (6) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.RootPath write field end error 6:FilePath: ");
  return TError();
}

// The last field; Write adds the stop marker right after it. If WriteFieldEnd fails, the value has
// gone out already, yet the error still makes the whole Write fail.
TError RootPath::writeField7(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("ThumbnailPath", T_STRING, 7)) return e.Prefixed("*RPCService.RootPath write field begin error 7:ThumbnailPath: ");
  if (TError e = oprot->WriteString(ThumbnailPath)) return e.Prefixed("*RPCService.RootPath.ThumbnailPath (7) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.RootPath write field end error 7:ThumbnailPath: ");
  return TError();
}

// Values are added bare, so a path with a space in it looks as if a new field began. With
// RFilePath "a b" the text contains " RFilePath:a b RThumbnailPath:", and only the known labels
// show where the path ends.
std::string RootPath::String() const {
  std::string s = "RootPath({";
  s += "FileLoadPathId:";
  s += std::to_string(FileLoadPathId);
  s += " ImportTime:";
  s += ImportTime;
  s += " FileRPID:";
  s += std::to_string(FileRPID);
  s += " RFilePath:";
  s += RFilePath;
  s += " RThumbnailPath:";
  s += RThumbnailPath;
  s += " FilePath:";
  s += FilePath;
  s += " ThumbnailPath:";
  s += ThumbnailPath;
  s += "})";
  return s;
}

// Takes a pointer to const and only reads through it. It does not take over the record, so the
// caller still has to free it if it was allocated.
std::string String(const RootPath* p) { return p ? p->String() : "<nil>"; }

// Two numbers, then five texts. SaveFileOfDetail receives this record as its argument, while
// GetFileDetails and GetFileOfDetailById return it, so the same ids serve reading from a caller
// and writing to one.
TError FileDetail::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.FileDetail read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.FileDetail field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      case 2:
        e = readField2(iprot);
        break;
      case 3:
        e = readField3(iprot);
        break;
      case 4:
        e = readField4(iprot);
        break;
      case 5:
        e = readField5(iprot);
        break;
      case 6:
        e = readField6(iprot);
        break;
      case 7:
        e = readField7(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.FileDetail read struct end error: ");
  return TError();
}

// The number of the file the detail belongs to; its own number is in field 2. Both are int32_t, so
// exchanging the two ids would pass unnoticed by the decoder.
TError FileDetail::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  FileId = std::move(v);
  return TError();
}

// When a detail without this field is read into a fresh record, the member stays 0. The code that
// saves a detail cannot tell that from a 0 that was sent.
TError FileDetail::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  FileDetailId = std::move(v);
  return TError();
}

TError FileDetail::readField3(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 3: ");
  CreateTime = std::move(v);
  return TError();
}

TError FileDetail::readField4(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 4: ");
  ModifyTime = std::move(v);
  return TError();
}

// Title, Sketch and FileDetail are read as unlimited text as far as this code goes; no length is
// checked before the value is moved into the member.
TError FileDetail::readField5(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 5: ");
  Title = std::move(v);
  return TError();
}

TError FileDetail::readField6(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 6: ");
  Sketch = std::move(v);
  return TError();
}

TError FileDetail::readField7(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 7: ");
  // Assigns the string member named like its class. As with FileType, this works only while the
  // class has no constructor declared in it.
  FileDetail = std::move(v);
  return TError();
}

// Uses the name "FileDetail" for the struct and again for field 7. They are separate steps of the
// protocol, a struct begin and a field begin, so the repetition is not an error.
TError FileDetail::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("FileDetail")) return e.Prefixed("*RPCService.FileDetail write struct begin error: ");
  if (TError e = writeField1(oprot)) return e;
  if (TError e = writeField2(oprot)) return e;
  if (TError e = writeField3(oprot)) return e;
  if (TError e = writeField4(oprot)) return e;
  if (TError e = writeField5(oprot)) return e;
  if (TError e = writeField6(oprot)) return e;
  if (TError e = writeField7(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

TError FileDetail::writeField1(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileId", T_I32, 1)) return e.Prefixed("*RPCService.FileDetail write field begin error 1:FileId: ");
  if (TError e = oprot->WriteI32(FileId)) return e.Prefixed("*RPCService.FileDetail.FileId (1) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileDetail write field end error 1:FileId: ");
  return TError();
}

// FileDetailId is second here and fifth in FileInfo. Code that copies between the two records has
// to go by member names and not by field numbers.
TError FileDetail::writeField2(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileDetailId", T_I32, 2)) return e.Prefixed("*RPCService.FileDetail write field begin error 2:FileDetailId: ");
  if (TError e = oprot->WriteI32(FileDetailId)) return e.Prefixed("*RPCService.FileDetail.FileDetailId (2) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileDetail write field end error 2:FileDetailId: ");
  return TError();
}

TError FileDetail::writeField3(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("CreateTime", T_STRING, 3)) return e.Prefixed("*RPCService.FileDetail write field begin error 3:CreateTime: ");
  if (TError e = oprot->WriteString(CreateTime)) return e.Prefixed("*RPCService.FileDetail.CreateTime (3) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileDetail write field end error 3:CreateTime: ");
  return TError();
}

// ModifyTime is sent as the record holds it. Writing the detail does not set or renew the time, so
// that has to happen before Write is called.
TError FileDetail::writeField4(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("ModifyTime", T_STRING, 4)) return e.Prefixed("*RPCService.FileDetail write field begin error 4:ModifyTime: ");
  if (TError e = oprot->WriteString(ModifyTime)) return e.Prefixed("*RPCService.FileDetail.ModifyTime (4) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileDetail write field end error 4:ModifyTime: ");
  return TError();
}

TError FileDetail::writeField5(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("Title", T_STRING, 5)) return e.Prefixed("*RPCService.FileDetail write field begin error 5:Title: ");
  if (TError e = oprot->WriteString(Title)) return e.Prefixed("*RPCService.FileDetail.Title (5) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileDetail write field end error 5:Title: ");
  return TError();
}

TError FileDetail::writeField6(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("Sketch", T_STRING, 6)) return e.Prefixed("*RPCService.FileDetail write field begin error 6:Sketch: ");
  if (TError e = oprot->WriteString(Sketch)) return e.Prefixed("*RPCService.FileDetail.Sketch (6) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileDetail write field end error 6:Sketch: ");
  return TError();
}

// Passes the text member, although FileDetail reads like the whole record. The messages show it
// doubled as FileDetail.FileDetail, first the record and then the field.
TError FileDetail::writeField7(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("FileDetail", T_STRING, 7)) return e.Prefixed("*RPCService.FileDetail write field begin error 7:FileDetail: ");
  if (TError e = oprot->WriteString(FileDetail)) return e.Prefixed("*RPCService.FileDetail.FileDetail (7) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileDetail write field end error 7:FileDetail: ");
  return TError();
}

// A detail for file 5 with number 9 and empty texts gives "FileDetail({FileId:5 FileDetailId:9
// CreateTime: ModifyTime: Title: Sketch: FileDetail:})".
std::string FileDetail::String() const {
  std::string s = "FileDetail({";
  s += "FileId:";
  s += std::to_string(FileId);
  s += " FileDetailId:";
  s += std::to_string(FileDetailId);
  s += " CreateTime:";
  s += CreateTime;
  s += " ModifyTime:";
  s += ModifyTime;
  s += " Title:";
  s += Title;
  s += " Sketch:";
  s += Sketch;
  s += " FileDetail:";
  s += FileDetail;
  s += "})";
  return s;
}

// Inside the parentheses FileDetail is the class. Passing the text member of a record would not
// match, since that is a std::string and not a pointer to a record.
std::string String(const FileDetail* p) { return p ? p->String() : "<nil>"; }

// Ids 1 to 8 are i32 and 9 to 12 texts. GetBatchFileLoadState returns this record, and a new call
// brings a new one. Read clears nothing, so decoding into a used record would keep old values for
// any field the peer left out.
TError FileLoadPrcInfo::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.FileLoadPrcInfo read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.FileLoadPrcInfo field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      case 2:
        e = readField2(iprot);
        break;
      case 3:
        e = readField3(iprot);
        break;
      case 4:
        e = readField4(iprot);
        break;
      case 5:
        e = readField5(iprot);
        break;
      case 6:
        e = readField6(iprot);
        break;
      case 7:
        e = readField7(iprot);
        break;
      case 8:
        e = readField8(iprot);
        break;
      case 9:
        e = readField9(iprot);
        break;
      case 10:
        e = readField10(iprot);
        break;
      case 11:
        e = readField11(iprot);
        break;
      case 12:
        e = readField12(iprot);
        break;
      // The same loop as for the other records, so ids from 13 up are stepped over and a longer
      // version of this record can still be read.
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo read struct end error: ");
  return TError();
}

// The state is a bare number, not an enum, and is not checked against a set of known values. The
// default is 0, so a missing state reads as 0 as well.
TError FileLoadPrcInfo::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  State = std::move(v);
  return TError();
}

// Of the eight numbers, five are totals and two are counts beginning with Proc. The decoder does
// not compare them, so nothing here guarantees that ProcMediaFiles stays within this total.
TError FileLoadPrcInfo::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  TotalMediaFiles = std::move(v);
  return TError();
}

TError FileLoadPrcInfo::readField3(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 3: ");
  ProcMediaFiles = std::move(v);
  return TError();
}

// The totals for images, video and audio have no Proc counterpart in this record. It does not
// check either that they add up to TotalMediaFiles.
TError FileLoadPrcInfo::readField4(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 4: ");
  TotalImageFiles = std::move(v);
  return TError();
}

TError FileLoadPrcInfo::readField5(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 5: ");
  TotalVideoFiles = std::move(v);
  return TError();
}

TError FileLoadPrcInfo::readField6(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 6: ");
  TotalAudioFiles = std::move(v);
  return TError();
}

TError FileLoadPrcInfo::readField7(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 7: ");
  TotalUnknownFiles = std::move(v);
  return TError();
}

// Goes with TotalUnknownFiles as ProcMediaFiles goes with TotalMediaFiles. A user who divides one
// by the other has to allow for a total of 0, which is also what a fresh record holds.
TError FileLoadPrcInfo::readField8(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 8: ");
  ProcUnknownFiles = std::move(v);
  return TError();
}

// First of the texts. StartBatchFileLoad takes an argument called srcRootPath and a second one,
// srcSubPath; this record has no field for the second.
TError FileLoadPrcInfo::readField9(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 9: ");
  SrcRootPath = std::move(v);
  return TError();
}

// Can be empty, either because an empty text was sent or because the field was missing. The two
// cases are the same to a reader of the record.
TError FileLoadPrcInfo::readField10(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 10: ");
  CurrentFileName = std::move(v);
  return TError();
}

TError FileLoadPrcInfo::readField11(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 11: ");
  ThumbnailFileName = std::move(v);
  return TError();
}

// TaskResultFile is a text that names something, not the contents of a file, as far as the type
// shows: it is one string and is neither opened nor checked here.
TError FileLoadPrcInfo::readField12(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 12: ");
  TaskResultFile = std::move(v);
  return TError();
}

// The values go out one after another from the live members. To get numbers that belong together,
// the record has to be a copy or be left alone by other threads until Write returns.
TError FileLoadPrcInfo::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("FileLoadPrcInfo")) return e.Prefixed("*RPCService.FileLoadPrcInfo write struct begin error: ");
  if (TError e = writeField1(oprot)) return e;
  if (TError e = writeField2(oprot)) return e;
  if (TError e = writeField3(oprot)) return e;
  if (TError e = writeField4(oprot)) return e;
  if (TError e = writeField5(oprot)) return e;
  if (TError e = writeField6(oprot)) return e;
  if (TError e = writeField7(oprot)) return e;
  if (TError e = writeField8(oprot)) return e;
  if (TError e = writeField9(oprot)) return e;
  if (TError e = writeField10(oprot)) return e;
  if (TError e = writeField11(oprot)) return e;
  if (TError e = writeField12(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// State goes first, but a receiver must not act on it before Read has finished, as later fields
// may still fail and turn the whole record into an error.
TError FileLoadPrcInfo::writeField1(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("State", T_I32, 1)) return e.Prefixed("*RPCService.FileLoadPrcInfo write field begin error 1:State: ");
  if (TError e = oprot->WriteI32(State)) return e.Prefixed("*RPCService.FileLoadPrcInfo.State (1) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo write field end error 1:State: ");
  return TError();
}

TError FileLoadPrcInfo::writeField2(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("TotalMediaFiles", T_I32, 2)) return e.Prefixed("*RPCService.FileLoadPrcInfo write field begin error 2:TotalMediaFiles: ");
  if (TError e = oprot->WriteI32(TotalMediaFiles)) return e.Prefixed("*RPCService.FileLoadPrcInfo.TotalMediaFiles (2) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo write field end error 2:TotalMediaFiles: ");
  return TError();
}

// ProcMediaFiles is placed between TotalMediaFiles and TotalImageFiles, so the counts of one kind
// are not split off into a block of their own. The id order is what counts for adding new ones:
// those have to take a number above 12.
TError FileLoadPrcInfo::writeField3(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("ProcMediaFiles", T_I32, 3)) return e.Prefixed("*RPCService.FileLoadPrcInfo write field begin error 3:ProcMediaFiles: ");
  if (TError e = oprot->WriteI32(ProcMediaFiles)) return e.Prefixed("*RPCService.FileLoadPrcInfo.ProcMediaFiles (3) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo write field end error 3:ProcMediaFiles: ");
  return TError();
}

TError FileLoadPrcInfo::writeField4(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("TotalImageFiles", T_I32, 4)) return e.Prefixed("*RPCService.FileLoadPrcInfo write field begin error 4:TotalImageFiles: ");
  if (TError e = oprot->WriteI32(TotalImageFiles)) return e.Prefixed("*RPCService.FileLoadPrcInfo.TotalImageFiles (4) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo write field end error 4:TotalImageFiles: ");
  return TError();
}

TError FileLoadPrcInfo::writeField5(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("TotalVideoFiles", T_I32, 5)) return e.Prefixed("*RPCService.FileLoadPrcInfo write field begin error 5:TotalVideoFiles: ");
  if (TError e = oprot->WriteI32(TotalVideoFiles)) return e.Prefixed("*RPCService.FileLoadPrcInfo.TotalVideoFiles (5) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo write field end error 5:TotalVideoFiles: ");
  return TError();
}

TError FileLoadPrcInfo::writeField6(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("TotalAudioFiles", T_I32, 6)) return e.Prefixed("*RPCService.FileLoadPrcInfo write field begin error 6:TotalAudioFiles: ");
  if (TError e = oprot->WriteI32(TotalAudioFiles)) return e.Prefixed("*RPCService.FileLoadPrcInfo.TotalAudioFiles (6) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo write field end error 6:TotalAudioFiles: ");
  return TError();
}

TError FileLoadPrcInfo::writeField7(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("TotalUnknownFiles", T_I32, 7)) return e.Prefixed("*RPCService.FileLoadPrcInfo write field begin error 7:TotalUnknownFiles: ");
  if (TError e = oprot->WriteI32(TotalUnknownFiles)) return e.Prefixed("*RPCService.FileLoadPrcInfo.TotalUnknownFiles (7) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo write field end error 7:TotalUnknownFiles: ");
  return TError();
}

// Last of the numbers. Field 9 begins the texts, so this is where T_I32 and WriteI32 give way to
// T_STRING and WriteString.
TError FileLoadPrcInfo::writeField8(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("ProcUnknownFiles", T_I32, 8)) return e.Prefixed("*RPCService.FileLoadPrcInfo write field begin error 8:ProcUnknownFiles: ");
  if (TError e = oprot->WriteI32(ProcUnknownFiles)) return e.Prefixed("*RPCService.FileLoadPrcInfo.ProcUnknownFiles (8) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo write field end error 8:ProcUnknownFiles: ");
  return TError();
}

TError FileLoadPrcInfo::writeField9(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("SrcRootPath", T_STRING, 9)) return e.Prefixed("*RPCService.FileLoadPrcInfo write field begin error 9:SrcRootPath: ");
  if (TError e = oprot->WriteString(SrcRootPath)) return e.Prefixed("*RPCService.FileLoadPrcInfo.SrcRootPath (9) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo write field end error 9:SrcRootPath: ");
  return TError();
}

// Id 10 with the name CurrentFileName. The value is a file name as text; it is sent without being
// shortened and without a check for characters a display could not show.
TError FileLoadPrcInfo::writeField10(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("CurrentFileName", T_STRING, 10)) return e.Prefixed("*RPCService.FileLoadPrcInfo write field begin error 10:CurrentFileName: ");
  if (TError e = oprot->WriteString(CurrentFileName)) return e.Prefixed("*RPCService.FileLoadPrcInfo.CurrentFileName (10) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo write field end error 10:CurrentFileName: ");
  return TError();
}

TError FileLoadPrcInfo::writeField11(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("ThumbnailFileName", T_STRING, 11)) return e.Prefixed("*RPCService.FileLoadPrcInfo write field begin error 11:ThumbnailFileName: ");
  if (TError e = oprot->WriteString(ThumbnailFileName)) return e.Prefixed("*RPCService.FileLoadPrcInfo.ThumbnailFileName (11) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo write field end error 11:ThumbnailFileName: ");
  return TError();
}

TError FileLoadPrcInfo::writeField12(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("TaskResultFile", T_STRING, 12)) return e.Prefixed("*RPCService.FileLoadPrcInfo write field begin error 12:TaskResultFile: ");
  if (TError e = oprot->WriteString(TaskResultFile)) return e.Prefixed("*RPCService.FileLoadPrcInfo.TaskResultFile (12) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.FileLoadPrcInfo write field end error 12:TaskResultFile: ");
  return TError();
}

// Puts the numbers before the texts, so the counts can be read off the start of the line even when
// the paths after them are long.
std::string FileLoadPrcInfo::String() const {
  std::string s = "FileLoadPrcInfo({";
  s += "State:";
  s += std::to_string(State);
  s += " TotalMediaFiles:";
  s += std::to_string(TotalMediaFiles);
  s += " ProcMediaFiles:";
  s += std::to_string(ProcMediaFiles);
  s += " TotalImageFiles:";
  s += std::to_string(TotalImageFiles);
  s += " TotalVideoFiles:";
  s += std::to_string(TotalVideoFiles);
  s += " TotalAudioFiles:";
  s += std::to_string(TotalAudioFiles);
  s += " TotalUnknownFiles:";
  s += std::to_string(TotalUnknownFiles);
  s += " ProcUnknownFiles:";
  s += std::to_string(ProcUnknownFiles);
  s += " SrcRootPath:";
  s += SrcRootPath;
  s += " CurrentFileName:";
  s += CurrentFileName;
  s += " ThumbnailFileName:";
  s += ThumbnailFileName;
  s += " TaskResultFile:";
  s += TaskResultFile;
  s += "})";
  return s;
}

// Returns a new string in either case, so the caller can keep or change it without touching the
// record.
std::string String(const FileLoadPrcInfo* p) { return p ? p->String() : "<nil>"; }

// Just two texts, ids 1 and 2. GetAppConfig returns this record and UpdateAppConfig takes one, so
// a caller that wants to change one path should send the other too: a path left out arrives as an
// empty text.
TError AppConfig::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.AppConfig read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.AppConfig field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      case 2:
        e = readField2(iprot);
        break;
      // Settings this record does not know are dropped in reading. Sending the record back with
      // Write would not include them, since no trace of a skipped field is kept.
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.AppConfig read struct end error: ");
  return TError();
}

// The path is not tested for being empty, absolute or existing. An update that carries an unusable
// path therefore decodes well and has to be turned down further on.
TError AppConfig::readField1(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 1: ");
  ThumbRootPath = std::move(v);
  return TError();
}

// UploadPath has the same type as ThumbRootPath, so only the numbers 1 and 2 keep the two folders
// apart. Interchanged ids would swap them without an error.
TError AppConfig::readField2(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 2: ");
  UploadPath = std::move(v);
  return TError();
}

// Both paths are sent even if only one was changed, as the record holds no mark of what changed.
// An empty path goes out as an empty string.
TError AppConfig::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("AppConfig")) return e.Prefixed("*RPCService.AppConfig write struct begin error: ");
  if (TError e = writeField1(oprot)) return e;
  if (TError e = writeField2(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

TError AppConfig::writeField1(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("ThumbRootPath", T_STRING, 1)) return e.Prefixed("*RPCService.AppConfig write field begin error 1:ThumbRootPath: ");
  if (TError e = oprot->WriteString(ThumbRootPath)) return e.Prefixed("*RPCService.AppConfig.ThumbRootPath (1) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.AppConfig write field end error 1:ThumbRootPath: ");
  return TError();
}

// If this field fails, ThumbRootPath has already gone out. The receiver then lacks the stop marker
// and must not take the first path for a complete configuration.
TError AppConfig::writeField2(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("UploadPath", T_STRING, 2)) return e.Prefixed("*RPCService.AppConfig write field begin error 2:UploadPath: ");
  if (TError e = oprot->WriteString(UploadPath)) return e.Prefixed("*RPCService.AppConfig.UploadPath (2) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.AppConfig write field end error 2:UploadPath: ");
  return TError();
}

// With "a" and "b" as paths the text is "AppConfig({ThumbRootPath:a UploadPath:b})". No number is
// involved, so std::to_string is not needed here.
std::string AppConfig::String() const {
  std::string s = "AppConfig({";
  s += "ThumbRootPath:";
  s += ThumbRootPath;
  s += " UploadPath:";
  s += UploadPath;
  s += "})";
  return s;
}

// For null the text is "<nil>", which differs from an existing record with two empty paths: that
// one prints its labels.
std::string String(const AppConfig* p) { return p ? p->String() : "<nil>"; }

// Here the text comes first and the two numbers after it, so the types run in the opposite
// direction to FileDetail. GetComputerInfo returns this record; if the handler leaves it absent,
// the reply has no value and there is nothing to decode.
TError ComputerInfo::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ComputerInfo read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ComputerInfo field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      case 2:
        e = readField2(iprot);
        break;
      case 3:
        e = readField3(iprot);
        break;
      // With three fields known, a fourth is skipped. The order of the cases has no bearing on the
      // result, and default would do the same if it stood first.
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ComputerInfo read struct end error: ");
  return TError();
}

// Kept as text without a check of length or form. It can be empty, so code that uses it as a key
// has to allow for several records with the same empty value.
TError ComputerInfo::readField1(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 1: ");
  PCUUID = std::move(v);
  return TError();
}

// Lat and Long are ids 2 and 3 here and 19 and 20 in FileInfo, with the same int32_t type in both.
// Negative values are possible, as the type is signed.
TError ComputerInfo::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  Lat = std::move(v);
  return TError();
}

// A value of 0 may be a real one or the default of a field that did not come. The record has no
// separate mark for an unknown Long.
TError ComputerInfo::readField3(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 3: ");
  Long = std::move(v);
  return TError();
}

// Always three fields and a stop, in the order text, number, number. Lat and Long are sent even at
// 0, so a receiver sees a pair in any case and cannot infer from its presence that it was set.
TError ComputerInfo::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("ComputerInfo")) return e.Prefixed("*RPCService.ComputerInfo write struct begin error: ");
  if (TError e = writeField1(oprot)) return e;
  if (TError e = writeField2(oprot)) return e;
  if (TError e = writeField3(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// The one T_STRING in this record. Its bytes are passed to WriteString as they are, with no change
// of case and no added braces or dashes.
TError ComputerInfo::writeField1(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("PCUUID", T_STRING, 1)) return e.Prefixed("*RPCService.ComputerInfo write field begin error 1:PCUUID: ");
  if (TError e = oprot->WriteString(PCUUID)) return e.Prefixed("*RPCService.ComputerInfo.PCUUID (1) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ComputerInfo write field end error 1:PCUUID: ");
  return TError();
}

TError ComputerInfo::writeField2(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("Lat", T_I32, 2)) return e.Prefixed("*RPCService.ComputerInfo write field begin error 2:Lat: ");
  if (TError e = oprot->WriteI32(Lat)) return e.Prefixed("*RPCService.ComputerInfo.Lat (2) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ComputerInfo write field end error 2:Lat: ");
  return TError();
}

// Differs from writeField2 in the number, the name and the member. All three have to match: a
// copied body that still wrote Lat under id 3 would go through without any error.
TError ComputerInfo::writeField3(TProtocol* oprot) const {
  if (TError e = oprot->WriteFieldBegin("Long", T_I32, 3)) return e.Prefixed("*RPCService.ComputerInfo write field begin error 3:Long: ");
  if (TError e = oprot->WriteI32(Long)) return e.Prefixed("*RPCService.ComputerInfo.Long (3) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ComputerInfo write field end error 3:Long: ");
  return TError();
}

// With "u", 1 and -2 the result is "ComputerInfo({PCUUID:u Lat:1 Long:-2})". The minus sign comes
// from std::to_string; there is no padding or plus sign.
std::string ComputerInfo::String() const {
  std::string s = "ComputerInfo({";
  s += "PCUUID:";
  s += PCUUID;
  s += " Lat:";
  s += std::to_string(Lat);
  s += " Long:";
  s += std::to_string(Long);
  s += "})";
  return s;
}

// Closes the set of overloads, one for each record. A new record type without one would still have
// the member String, but a pointer to it could not be printed in this null-tolerant way.
std::string String(const ComputerInfo* p) { return p ? p->String() : "<nil>"; }

}  // namespace RPCService
