// Written by tools/rpcgen/rpcgen.py from its tables: change the tables there, not this file.
#include "thriftservice/RPCService/thriftservice.h"

#include <utility>

#include "platform/thrift/TApplicationException.h"

namespace RPCService {

using namespace ::platform::thrift;

// Turns the bytes of a Thrift call into a call on a ThriftService handler and its outcome into a
// reply. ThriftServiceProcessor::Process reads the message header, finds the method's processor by
// name and lets it read its Args struct, call the handler and write its Result struct. Arguments
// that cannot be used are answered with a protocol exception, a handler error with an internal
// one. A Result carries its value in field 0, or no field if the handler gave none. Data is
// streamed, so reads and writes must keep this exact order.
TError ThriftServiceGetServiceVersionArgs::Read(TProtocol* iprot) {
  // The struct is read through although the method takes no arguments: its bytes lie in the stream
  // ahead of the next message and have to be used up.
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetServiceVersionArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    // If the header fails before id is set, the text names field 0, the value id starts with.
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetServiceVersionArgs field " + std::to_string(id) + " read error: ");
    }
    // The stop field has neither a body nor a field end, so the loop is left before Skip and
    // ReadFieldEnd could look for them.
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      default:
        // No field id is known to this struct, so each field is passed over by its wire type. That
        // keeps the stream in step when a client sends fields this side does not have.
        e = iprot->Skip(type);
        break;
    }
    // The body's error is looked at before ReadFieldEnd, because after a half-read body the
    // position in the stream is unknown and reading on would only hide the first error behind a
    // second.
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetServiceVersionArgs read struct end error: ");
  return TError();
}

// Writes the reply body in order: struct begin, field 0 if there is a value, stop field, struct
// end. It gives up at the first error; what was written before it is not taken back, and SendReply
// reports the failure.
TError ThriftServiceGetServiceVersionResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetServiceVersion_result")) return e.Prefixed("*RPCService.ThriftServiceGetServiceVersionResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  // A reader loops over fields until it meets the stop marker, as the Read methods here do, so the
  // marker is needed even when the struct holds no field at all.
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Field 0 is where Thrift puts a method's return value. An empty Success is no error: the field is
// left out and Write goes on to the stop marker.
TError ThriftServiceGetServiceVersionResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRING, 0)) return e.Prefixed("*RPCService.ThriftServiceGetServiceVersionResult write field begin error 0:success: ");
  // Success marks presence and not content, so an empty text would still be sent, as a string of
  // length zero.
  if (TError e = oprot->WriteString(*Success)) return e.Prefixed("*RPCService.ThriftServiceGetServiceVersionResult.success (0) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetServiceVersionResult write field end error 0:success: ");
  return TError();
}

// Reads the argument struct of a call without arguments. A client that sends just the stop field
// is done in one round; any other field costs one more round and is dropped.
TError ThriftServiceGetComputerInfoArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetComputerInfoArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetComputerInfoArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    // The field end belongs to skipped fields too; it is read after each body so that the next
    // round starts at a field header.
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetComputerInfoArgs read struct end error: ");
  return TError();
}

// Frames the ComputerInfo record of the reply. writeField0 words its own errors, so its result is
// passed up untouched, while errors of the framing calls get their prefix here.
TError ThriftServiceGetComputerInfoResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetComputerInfo_result")) return e.Prefixed("*RPCService.ThriftServiceGetComputerInfoResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// The value is a nested record: a field header of type struct, then what the record's own Write
// puts out, then the field end. Each step has its own error prefix, which tells how far the reply
// got.
TError ThriftServiceGetComputerInfoResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceGetComputerInfoResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.ComputerInfo error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetComputerInfoResult write field end error 0:success: ");
  return TError();
}

// Reads an empty argument list. Errors at the struct begin, at a field header and at the struct
// end carry this struct's name, whereas an error from Skip or ReadFieldEnd goes up as it is.
TError ThriftServiceGetAppLoginInfoArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetAppLoginInfoArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetAppLoginInfoArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetAppLoginInfoArgs read struct end error: ");
  return TError();
}

// The name on the struct is the method's wire name with _result added; the C++ type name turns up
// in the error texts alone. Both parts would have to follow if the method were renamed.
TError ThriftServiceGetAppLoginInfoResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetAppLoginInfo_result")) return e.Prefixed("*RPCService.ThriftServiceGetAppLoginInfoResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the pairing text as a string in field 0. The processor fills Success from a plain
// std::string, so after a handler call without error the field is there.
TError ThriftServiceGetAppLoginInfoResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRING, 0)) return e.Prefixed("*RPCService.ThriftServiceGetAppLoginInfoResult write field begin error 0:success: ");
  if (TError e = oprot->WriteString(*Success)) return e.Prefixed("*RPCService.ThriftServiceGetAppLoginInfoResult.success (0) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetAppLoginInfoResult write field end error 0:success: ");
  return TError();
}

// Has nothing to store, so no member changes here; success just means that a well-formed struct
// was consumed up to its end.
TError ThriftServiceGetFileTypesArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetFileTypesArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetFileTypesArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      default:
        e = iprot->Skip(type);
        break;
    }
    // An error from Skip ends the whole read; the remaining fields are not tried, since their
    // start can no longer be found.
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileTypesArgs read struct end error: ");
  return TError();
}

// Frames the map of file types. Nothing has been flushed by the end of this method: SendReply
// still has to close the message and flush it.
TError ThriftServiceGetFileTypesResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetFileTypes_result")) return e.Prefixed("*RPCService.ThriftServiceGetFileTypesResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Writes the map as field 0: a header with key type, value type and count, then the pairs, then
// the map end and the field end. The count goes ahead of the pairs, so it must equal the number of
// rounds the loop makes.
TError ThriftServiceGetFileTypesResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_MAP, 0)) return e.Prefixed("*RPCService.ThriftServiceGetFileTypesResult write field begin error 0:success: ");
  // Thrift counts are signed 32-bit numbers and 0x7fffffff, 2147483647, is the largest. One entry
  // more would come out of the cast below as a negative count, so such a map is refused before its
  // header is written.
  if (Success->size() > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, "too many entries").Prefixed("error writing map begin: ");
  if (TError e = oprot->WriteMapBegin(T_I32, T_STRUCT, static_cast<int32_t>(Success->size()))) return e.Prefixed("error writing map begin: ");
  for (const auto& [k, v] : *Success) {
    // Keys and values follow each other with no marker between the pairs. A reader knows what
    // comes next from the types in the map header and from the order, so the key has to go first.
    if (TError e = oprot->WriteI32(k)) return e.Prefixed("*RPCService.ThriftServiceGetFileTypesResult. (0) field write error: ");
    if (TError e = v.Write(oprot)) return e.Prefixed("*RPCService.FileType error writing struct: ");
  }
  if (TError e = oprot->WriteMapEnd()) return e.Prefixed("error writing map end: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileTypesResult write field end error 0:success: ");
  return TError();
}

// The labels are asked for without any filter, so there is no argument to read. The struct must
// still end in a stop field, or the loop goes on until a read fails.
TError ThriftServiceGetFileLabelsArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetFileLabelsArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetFileLabelsArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      default:
        // Skip needs the wire type, since it is the type that tells how the unwanted value is
        // built and where it ends.
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileLabelsArgs read struct end error: ");
  return TError();
}

// Writes the label listing. An empty map and an absent one differ on the wire: the first sends
// field 0 with count 0, the second sends the stop field alone.
TError ThriftServiceGetFileLabelsResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetFileLabels_result")) return e.Prefixed("*RPCService.ThriftServiceGetFileLabelsResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends labels by id. The test on Success asks whether a map was set, not whether it has entries,
// so a catalogue without labels still gives the client an empty map.
TError ThriftServiceGetFileLabelsResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_MAP, 0)) return e.Prefixed("*RPCService.ThriftServiceGetFileLabelsResult write field begin error 0:success: ");
  if (Success->size() > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, "too many entries").Prefixed("error writing map begin: ");
  if (TError e = oprot->WriteMapBegin(T_I32, T_STRUCT, static_cast<int32_t>(Success->size()))) return e.Prefixed("error writing map begin: ");
  // While an import runs ThriftServiceImpl puts one placeholder label under key 0; the count is
  // then 1 and this loop makes a single round.
  for (const auto& [k, v] : *Success) {
    if (TError e = oprot->WriteI32(k)) return e.Prefixed("*RPCService.ThriftServiceGetFileLabelsResult. (0) field write error: ");
    if (TError e = v.Write(oprot)) return e.Prefixed("*RPCService.FileLabel error writing struct: ");
  }
  // Closes the map before the field that holds it, the reverse of the order in which the two were
  // opened.
  if (TError e = oprot->WriteMapEnd()) return e.Prefixed("error writing map end: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileLabelsResult write field end error 0:success: ");
  return TError();
}

// Reads the label record from field 1. Fields may come in any order, and one that does not come is
// no error at this point: the processor looks afterwards whether fileLabel was set.
TError ThriftServiceAddFileLabelArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceAddFileLabelArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceAddFileLabelArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      // The case is chosen by the field id alone. The wire type serves the stop test above and the
      // Skip call below.
      case 1:
        e = readField1(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceAddFileLabelArgs read struct end error: ");
  return TError();
}

// The record is created before it is read, so fileLabel is set even if Read fails halfway. That is
// why the processor tests for a missing label only after a read without error. If field 1 comes
// twice, emplace starts again with a new record and the last one counts.
TError ThriftServiceAddFileLabelArgs::readField1(TProtocol* iprot) {
  fileLabel.emplace();
  if (TError e = fileLabel->Read(iprot)) return e.Prefixed("*RPCService.FileLabel error reading struct: ");
  return TError();
}

// Frames the Result_ record that answers the call. A refusal for being busy travels this way too,
// as an ordinary reply and not as an exception.
TError ThriftServiceAddFileLabelResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("AddFileLabel_result")) return e.Prefixed("*RPCService.ThriftServiceAddFileLabelResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the outcome of adding a label. ThriftServiceImpl puts the new label's id into the record's
// ID, so the client learns the id from this field.
TError ThriftServiceAddFileLabelResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceAddFileLabelResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceAddFileLabelResult write field end error 0:success: ");
  return TError();
}

// Reads the changed label from field 1. The spelling of the method name is part of the interface:
// the call, the reply struct and the error texts all use UpateFileLabel, so it can only change
// together with the clients.
TError ThriftServiceUpateFileLabelArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceUpateFileLabelArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceUpateFileLabelArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      // Other ids are skipped, not refused, so a client may send more than field 1 without losing
      // the call.
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceUpateFileLabelArgs read struct end error: ");
  return TError();
}

// Starts from a new FileLabel, so whatever the client leaves out of the record keeps that type's
// initial value. The handler receives a whole record and cannot tell a value left out from one
// that was sent.
TError ThriftServiceUpateFileLabelArgs::readField1(TProtocol* iprot) {
  fileLabel.emplace();
  if (TError e = fileLabel->Read(iprot)) return e.Prefixed("*RPCService.FileLabel error reading struct: ");
  return TError();
}

// Frames the Result_ of the change. The stop field and struct end are written whether or not
// writeField0 put anything out.
TError ThriftServiceUpateFileLabelResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("UpateFileLabel_result")) return e.Prefixed("*RPCService.ThriftServiceUpateFileLabelResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the result code of the label change. An error from the record's Write is given the
// record's type name, while errors of the field header and end name this struct and 0:success.
TError ThriftServiceUpateFileLabelResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceUpateFileLabelResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceUpateFileLabelResult write field end error 0:success: ");
  return TError();
}

// Reads the label id from field 1. A plain number has no mark for being absent, unlike a record
// argument: if field 1 does not come, labelId keeps its initial value and the processor still
// makes the call.
TError ThriftServiceDeleteFileLabelArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceDeleteFileLabelArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceDeleteFileLabelArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceDeleteFileLabelArgs read struct end error: ");
  return TError();
}

// Reads into a local and assigns at the end, so labelId changes only after a good read. If the
// field comes twice, the later value replaces the earlier.
TError ThriftServiceDeleteFileLabelArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  // Moving an int32_t is a plain copy; the same form is used for string arguments, where the move
  // saves copying the text.
  labelId = std::move(v);
  return TError();
}

// Frames the Result_ of the deletion. Its errors are returned one at a time, the first one ending
// the write, so a failure leaves the struct without its stop field.
TError ThriftServiceDeleteFileLabelResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("DeleteFileLabel_result")) return e.Prefixed("*RPCService.ThriftServiceDeleteFileLabelResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the result code of deleting a label. The type given in the field header, T_STRUCT, has to
// match what is written next, because a reader picks its way of reading, or of skipping, from it.
TError ThriftServiceDeleteFileLabelResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceDeleteFileLabelResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceDeleteFileLabelResult write field end error 0:success: ");
  return TError();
}

// Reads four arguments, each through its own readField method. The loop takes them in whatever
// order they arrive, and each round handles just one field.
TError ThriftServiceGetLabelOfFileIdsArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetLabelOfFileIdsArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetLabelOfFileIdsArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      // Ids 1 to 4 are labelId, parentLabelId, labelName and labelType. The numbers are the
      // contract with the client: since 1, 2 and 4 are all i32, two of them swapped would be read
      // without an error into the wrong members.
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
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetLabelOfFileIdsArgs read struct end error: ");
  return TError();
}

// Stores the id of the label whose files are wanted. The error text names the field number alone,
// and Read passes it up without adding the struct's name.
TError ThriftServiceGetLabelOfFileIdsArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  labelId = std::move(v);
  return TError();
}

// In ThriftServiceImpl this value matters to month labels alone: for kLabelTypeMonth it is passed
// to the catalogue, for other types it is ignored.
TError ThriftServiceGetLabelOfFileIdsArgs::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  parentLabelId = std::move(v);
  return TError();
}

// The name is read into a local and moved over, so the text is not copied a second time and
// labelName stays as it was if the read fails.
TError ThriftServiceGetLabelOfFileIdsArgs::readField3(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 3: ");
  labelName = std::move(v);
  return TError();
}

// Any 32-bit number is accepted as the type. The choice is made later in the handler, which takes
// one path for kLabelTypeMonth and the other path for everything else.
TError ThriftServiceGetLabelOfFileIdsArgs::readField4(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 4: ");
  labelType = std::move(v);
  return TError();
}

// Frames the list of file ids. With no ids found the list is still there with count 0, so the
// client can tell an empty answer from a missing one.
TError ThriftServiceGetLabelOfFileIdsResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetLabelOfFileIds_result")) return e.Prefixed("*RPCService.ThriftServiceGetLabelOfFileIdsResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Writes the ids as a list of i32: element type and count first, then the bare numbers. The ids 4,
// 9 and 12 give count 3 and three WriteI32 calls, followed by the list end and the field end.
TError ThriftServiceGetLabelOfFileIdsResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_LIST, 0)) return e.Prefixed("*RPCService.ThriftServiceGetLabelOfFileIdsResult write field begin error 0:success: ");
  // A list count is a signed 32-bit number as well, so the size is tested while it is still a
  // size_t. After the cast the excess could not be seen any more: 2147483648 would read as a
  // negative count.
  if (Success->size() > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, "too many elements").Prefixed("error writing list begin: ");
  if (TError e = oprot->WriteListBegin(T_I32, static_cast<int32_t>(Success->size()))) return e.Prefixed("error writing list begin: ");
  // The elements go out in the order of the vector, so the client sees the ids in the order in
  // which the handler left them.
  for (const auto& v : *Success) {
    if (TError e = oprot->WriteI32(v)) return e.Prefixed("*RPCService.ThriftServiceGetLabelOfFileIdsResult. (0) field write error: ");
  }
  if (TError e = oprot->WriteListEnd()) return e.Prefixed("error writing list end: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetLabelOfFileIdsResult write field end error 0:success: ");
  return TError();
}

// The whole listing is asked for, so there are no arguments. A field sent all the same has no
// influence on the answer.
TError ThriftServiceGetFileInfosArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetFileInfosArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetFileInfosArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      // There is no case but the default one. An argument for this method would get its case and
      // its readField method from the generator's tables, as in the structs that have arguments.
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileInfosArgs read struct end error: ");
  return TError();
}

// Frames the listing of all files, which can be a large reply. The struct is written piece by
// piece into the protocol, so an error in a late entry leaves the earlier ones already written.
TError ThriftServiceGetFileInfosResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetFileInfos_result")) return e.Prefixed("*RPCService.ThriftServiceGetFileInfosResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the files as a map from 32-bit id to FileInfo. Entries are counted before the first is
// written, so the map must not change while it is being sent; the method is const and changes
// nothing itself.
TError ThriftServiceGetFileInfosResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_MAP, 0)) return e.Prefixed("*RPCService.ThriftServiceGetFileInfosResult write field begin error 0:success: ");
  if (Success->size() > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, "too many entries").Prefixed("error writing map begin: ");
  if (TError e = oprot->WriteMapBegin(T_I32, T_STRUCT, static_cast<int32_t>(Success->size()))) return e.Prefixed("error writing map begin: ");
  for (const auto& [k, v] : *Success) {
    if (TError e = oprot->WriteI32(k)) return e.Prefixed("*RPCService.ThriftServiceGetFileInfosResult. (0) field write error: ");
    // One bad record ends the reply: the rest of the entries, the map end and the field end are
    // not written, and the prefix names FileInfo but not the key that failed.
    if (TError e = v.Write(oprot)) return e.Prefixed("*RPCService.FileInfo error writing struct: ");
  }
  if (TError e = oprot->WriteMapEnd()) return e.Prefixed("error writing map end: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileInfosResult write field end error 0:success: ");
  return TError();
}

// Reads the new time and the MD5 text that picks the files. Neither is checked for being present;
// the processor passes on the members as they stand after the loop.
TError ThriftServiceUpdateFileInfoCreateTimeArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceUpdateFileInfoCreateTimeArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceUpdateFileInfoCreateTimeArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      // Field 1 is createTime and field 2 is fileMd5. Both are strings, so mixing up the two ids
      // would not show as a read error.
      case 1:
        e = readField1(iprot);
        break;
      case 2:
        e = readField2(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceUpdateFileInfoCreateTimeArgs read struct end error: ");
  return TError();
}

// The time stays a text here. It is neither parsed nor checked, and ThriftServiceImpl hands it to
// the catalogue in the same form.
TError ThriftServiceUpdateFileInfoCreateTimeArgs::readField1(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 1: ");
  createTime = std::move(v);
  return TError();
}

// The MD5 travels as a text and not as raw bytes. Its length and letters are not looked at here; a
// text that fits no file is a matter for the catalogue call.
TError ThriftServiceUpdateFileInfoCreateTimeArgs::readField2(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 2: ");
  fileMd5 = std::move(v);
  return TError();
}

// Frames the Result_ of the time change; an error from the catalogue does not get this far,
// because the processor then sends an exception in place of this struct.
TError ThriftServiceUpdateFileInfoCreateTimeResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("UpdateFileInfoCreateTime_result")) return e.Prefixed("*RPCService.ThriftServiceUpdateFileInfoCreateTimeResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the result code of the time change. The code says that the catalogue call gave no error,
// and the number of files touched is not part of what ThriftServiceImpl puts in.
TError ThriftServiceUpdateFileInfoCreateTimeResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceUpdateFileInfoCreateTimeResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceUpdateFileInfoCreateTimeResult write field end error 0:success: ");
  return TError();
}

// Reads an argument struct that has no members. The struct end is read after the loop as the
// counterpart of the begin, so both calls are made even for an empty struct.
TError ThriftServiceGetFileDetailsArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetFileDetailsArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetFileDetailsArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileDetailsArgs read struct end error: ");
  return TError();
}

// Frames the map of file details. The value was moved into Success by the processor, so it is
// written from there without having been copied.
TError ThriftServiceGetFileDetailsResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetFileDetails_result")) return e.Prefixed("*RPCService.ThriftServiceGetFileDetailsResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends details by their id. While an import runs ThriftServiceImpl answers an empty map, which
// goes out as a header with count 0 and no pairs.
TError ThriftServiceGetFileDetailsResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_MAP, 0)) return e.Prefixed("*RPCService.ThriftServiceGetFileDetailsResult write field begin error 0:success: ");
  // Tested for a set map only, as the early return above has already dealt with an absent one;
  // dereferencing Success before that return would not be allowed.
  if (Success->size() > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, "too many entries").Prefixed("error writing map begin: ");
  if (TError e = oprot->WriteMapBegin(T_I32, T_STRUCT, static_cast<int32_t>(Success->size()))) return e.Prefixed("error writing map begin: ");
  for (const auto& [k, v] : *Success) {
    if (TError e = oprot->WriteI32(k)) return e.Prefixed("*RPCService.ThriftServiceGetFileDetailsResult. (0) field write error: ");
    if (TError e = v.Write(oprot)) return e.Prefixed("*RPCService.FileDetail error writing struct: ");
  }
  if (TError e = oprot->WriteMapEnd()) return e.Prefixed("error writing map end: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileDetailsResult write field end error 0:success: ");
  return TError();
}

// Reads the id of one file from field 1. With no such field the call is still made, with the value
// fileId started with.
TError ThriftServiceGetFileInfoByFileIdArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetFileInfoByFileIdArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetFileInfoByFileIdArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileInfoByFileIdArgs read struct end error: ");
  return TError();
}

// Stores the file id. ThriftServiceImpl puts this same number into the record it answers with, so
// the reply carries the id as the client sent it.
TError ThriftServiceGetFileInfoByFileIdArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  fileId = std::move(v);
  return TError();
}

// Frames the record of one file. For this method a struct without any field is a normal answer,
// and the stop field then follows the struct begin directly.
TError ThriftServiceGetFileInfoByFileIdResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetFileInfoByFileId_result")) return e.Prefixed("*RPCService.ThriftServiceGetFileInfoByFileIdResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// ThriftServiceImpl leaves the value unset when the service is busy and when the id is unknown.
// Both then leave through this first return, so the client sees a reply without field 0 and cannot
// tell the two cases apart.
TError ThriftServiceGetFileInfoByFileIdResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceGetFileInfoByFileIdResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.FileInfo error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileInfoByFileIdResult write field end error 0:success: ");
  return TError();
}

// Reads the id of the file whose labels are wanted. The same field number serves in
// GetFileOfLabelIds, so the two calls take the same argument struct on the wire and differ in the
// method name.
TError ThriftServiceGetFileOfLabelsArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelsArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelsArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelsArgs read struct end error: ");
  return TError();
}

// A failed read leaves fileId alone and ends the struct's read, so the handler is not called with
// a half-read value.
TError ThriftServiceGetFileOfLabelsArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  fileId = std::move(v);
  return TError();
}

// Frames the list of labels. The list may be empty, for a file without labels as for a busy
// service, and is then sent with count 0.
TError ThriftServiceGetFileOfLabelsResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetFileOfLabels_result")) return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelsResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Writes full label records as a list. The element type in the header is T_STRUCT, and each record
// ends with its own marks, so no length is needed between them.
TError ThriftServiceGetFileOfLabelsResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_LIST, 0)) return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelsResult write field begin error 0:success: ");
  if (Success->size() > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, "too many elements").Prefixed("error writing list begin: ");
  if (TError e = oprot->WriteListBegin(T_STRUCT, static_cast<int32_t>(Success->size()))) return e.Prefixed("error writing list begin: ");
  for (const auto& v : *Success) {
    // The records here come from ThriftServiceImpl with icons and dates emptied, which keeps the
    // reply small; how an empty member is written is up to the record's Write.
    if (TError e = v.Write(oprot)) return e.Prefixed("*RPCService.FileLabel error writing struct: ");
  }
  if (TError e = oprot->WriteListEnd()) return e.Prefixed("error writing list end: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelsResult write field end error 0:success: ");
  return TError();
}

// Reads the file id for the short form of the label query, which answers ids where GetFileOfLabels
// answers records.
TError ThriftServiceGetFileOfLabelIdsArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelIdsArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelIdsArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      // The default branch keeps a call with unknown fields alive, but an unknown field of a type
      // that Skip cannot handle still ends it through the error test below.
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelIdsArgs read struct end error: ");
  return TError();
}

// Takes the id as a 32-bit number, the width the interface uses for ids, though the catalogue's
// own ids are wider and are narrowed before they are sent to a client.
TError ThriftServiceGetFileOfLabelIdsArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  fileId = std::move(v);
  return TError();
}

// Frames the list of label ids. The struct name has to fit the method that was called, so each
// method has a Result type of its own even where the contents are alike.
TError ThriftServiceGetFileOfLabelIdsResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetFileOfLabelIds_result")) return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelIdsResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends bare label ids. The list header names T_I32, so a reader takes four bytes or the
// protocol's own form of an i32 for each element.
TError ThriftServiceGetFileOfLabelIdsResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_LIST, 0)) return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelIdsResult write field begin error 0:success: ");
  if (Success->size() > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, "too many elements").Prefixed("error writing list begin: ");
  if (TError e = oprot->WriteListBegin(T_I32, static_cast<int32_t>(Success->size()))) return e.Prefixed("error writing list begin: ");
  for (const auto& v : *Success) {
    if (TError e = oprot->WriteI32(v)) return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelIdsResult. (0) field write error: ");
  }
  if (TError e = oprot->WriteListEnd()) return e.Prefixed("error writing list end: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileOfLabelIdsResult write field end error 0:success: ");
  return TError();
}

// Reads a search by time range and labels. The two times are plain strings, while labelIds stays
// unset if field 3 does not come, so the handler can see whether a list was sent.
TError ThriftServiceSearchFilesArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceSearchFilesArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceSearchFilesArgs field " + std::to_string(id) + " read error: ");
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
      // Field 3 is the one list among the arguments; its method must consume the list up to the
      // list end, or the ReadFieldEnd below would be read from the middle of it.
      case 3:
        e = readField3(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceSearchFilesArgs read struct end error: ");
  return TError();
}

// The start of the range is passed on as text; an empty string is accepted here like any other,
// and what it means for the search is left to the catalogue.
TError ThriftServiceSearchFilesArgs::readField1(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 1: ");
  beginTime = std::move(v);
  return TError();
}

// Stored without comparing it with beginTime, so a range whose end lies before its start is read
// without an error.
TError ThriftServiceSearchFilesArgs::readField2(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 2: ");
  endTime = std::move(v);
  return TError();
}

TError ThriftServiceSearchFilesArgs::readField3(TProtocol* iprot) {
  int8_t elemType = 0;
  int32_t size = 0;
  // The element type is not trusted: every element is read as an i32, so the
  // count is bounded by four-byte elements whatever type the header names.
  if (TError e = iprot->ReadListBeginAs(T_I32, &elemType, &size)) return e.Prefixed("error reading list begin: ");
  // Makes the list present before any element is read. A list with count 0 therefore arrives as an
  // empty vector and not as an unset one; ThriftServiceImpl treats both the same and passes on an
  // empty list.
  labelIds.emplace();
  // Makes room once for all elements. The cast needs size to be zero or more, since a negative
  // number would become a huge size_t, so this line depends on the check made by ReadListBeginAs.
  labelIds->reserve(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) {
    int32_t v = 0;
    // The text says field 0 because a list element has no id of its own; an error with that number
    // in this struct points at an element of labelIds.
    if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 0: ");
    labelIds->push_back(v);
  }
  if (TError e = iprot->ReadListEnd()) return e.Prefixed("error reading list end: ");
  return TError();
}

// Frames the ids found by a search. A search without a hit and a search made while busy both give
// an empty list, and so the same bytes.
TError ThriftServiceSearchFilesResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("SearchFiles_result")) return e.Prefixed("*RPCService.ThriftServiceSearchFilesResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the ids in the order the search returned them. Duplicates, if the search gave any, are
// sent as they are, since the vector is written element by element.
TError ThriftServiceSearchFilesResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_LIST, 0)) return e.Prefixed("*RPCService.ThriftServiceSearchFilesResult write field begin error 0:success: ");
  if (Success->size() > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, "too many elements").Prefixed("error writing list begin: ");
  if (TError e = oprot->WriteListBegin(T_I32, static_cast<int32_t>(Success->size()))) return e.Prefixed("error writing list begin: ");
  for (const auto& v : *Success) {
    if (TError e = oprot->WriteI32(v)) return e.Prefixed("*RPCService.ThriftServiceSearchFilesResult. (0) field write error: ");
  }
  if (TError e = oprot->WriteListEnd()) return e.Prefixed("error writing list end: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceSearchFilesResult write field end error 0:success: ");
  return TError();
}

// Reads which file and which detail to delete. Both numbers are optional on the wire; a client
// that leaves one out gets the call made with that member's initial value.
TError ThriftServiceDeleteFileByFileIdArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceDeleteFileByFileIdArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceDeleteFileByFileIdArgs field " + std::to_string(id) + " read error: ");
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
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceDeleteFileByFileIdArgs read struct end error: ");
  return TError();
}

// Field 1 holds fileId here and in the other methods that take a file and a detail, so the
// numbering can be relied on across them.
TError ThriftServiceDeleteFileByFileIdArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  fileId = std::move(v);
  return TError();
}

// The detail id goes along to the handler unchecked; whether it belongs to the file is not tested
// at this level.
TError ThriftServiceDeleteFileByFileIdArgs::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  fileDetailId = std::move(v);
  return TError();
}

// Frames the Result_ of deleting one file. It is written only after the handler has returned, so a
// client that gets this struct knows the deletion call is over.
TError ThriftServiceDeleteFileByFileIdResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("DeleteFileByFileId_result")) return e.Prefixed("*RPCService.ThriftServiceDeleteFileByFileIdResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the result code. ThriftServiceImpl answers Ok without saying whether the file was found,
// so the code is not proof that a file existed.
TError ThriftServiceDeleteFileByFileIdResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceDeleteFileByFileIdResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceDeleteFileByFileIdResult write field end error 0:success: ");
  return TError();
}

// Reads the same two numbers as DeleteFileByFileId. The names differ by one letter, and it is the
// method name in the message that decides which deletion is run.
TError ThriftServiceDeleteFilesByFileIdArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceDeleteFilesByFileIdArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceDeleteFilesByFileIdArgs field " + std::to_string(id) + " read error: ");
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
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceDeleteFilesByFileIdArgs read struct end error: ");
  return TError();
}

// Checks the read before the assignment, so an error leaves through the prefix of field 1 and the
// deletion is not started.
TError ThriftServiceDeleteFilesByFileIdArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  fileId = std::move(v);
  return TError();
}

// Reads the second number. No order between fields 1 and 2 is assumed: the loop would accept this
// one first.
TError ThriftServiceDeleteFilesByFileIdArgs::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  fileDetailId = std::move(v);
  return TError();
}

// Frames the Result_ of the deletion. The files themselves have been dealt with by then, so a
// failure to write the reply does not bring them back.
TError ThriftServiceDeleteFilesByFileIdResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("DeleteFilesByFileId_result")) return e.Prefixed("*RPCService.ThriftServiceDeleteFilesByFileIdResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the result code and nothing about the single files: which rows the catalogue removed stays
// inside the handler.
TError ThriftServiceDeleteFilesByFileIdResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceDeleteFilesByFileIdResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceDeleteFilesByFileIdResult write field end error 0:success: ");
  return TError();
}

// Reads the file and detail to be put into the recycle bin. The new state is not an argument; the
// handler chooses it from the method that was called.
TError ThriftServiceRemoveFileToRecycleByFileIdArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceRemoveFileToRecycleByFileIdArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceRemoveFileToRecycleByFileIdArgs field " + std::to_string(id) + " read error: ");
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
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceRemoveFileToRecycleByFileIdArgs read struct end error: ");
  return TError();
}

// Stores the id of the file to be recycled. The value starts at 0 in the local, but that 0 is not
// stored when the read fails.
TError ThriftServiceRemoveFileToRecycleByFileIdArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  fileId = std::move(v);
  return TError();
}

// Stores the detail id, which the handler needs along with the file id to pick the row whose state
// is changed.
TError ThriftServiceRemoveFileToRecycleByFileIdArgs::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  fileDetailId = std::move(v);
  return TError();
}

// Frames the Result_ of moving a file to the bin. The method name appears in full in the struct
// name, as RemoveFileToRecycleByFileId_result.
TError ThriftServiceRemoveFileToRecycleByFileIdResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("RemoveFileToRecycleByFileId_result")) return e.Prefixed("*RPCService.ThriftServiceRemoveFileToRecycleByFileIdResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the result code of the move. The presence test comes first because dereferencing an empty
// optional is undefined behaviour.
TError ThriftServiceRemoveFileToRecycleByFileIdResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceRemoveFileToRecycleByFileIdResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceRemoveFileToRecycleByFileIdResult write field end error 0:success: ");
  return TError();
}

// Reads the counterpart of the recycle call, with the same two fields, so a client can undo a move
// by sending the same numbers under the other method name.
TError ThriftServiceRestoreFileFromRecycleByFileIdArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceRestoreFileFromRecycleByFileIdArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceRestoreFileFromRecycleByFileIdArgs field " + std::to_string(id) + " read error: ");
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
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceRestoreFileFromRecycleByFileIdArgs read struct end error: ");
  return TError();
}

// Stores the file id for the state change. In ThriftServiceImpl a restored file gets the fixed
// state 1, whatever state it had before it was recycled.
TError ThriftServiceRestoreFileFromRecycleByFileIdArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  fileId = std::move(v);
  return TError();
}

// Stores the detail id. With the file id it has to name the same row as in the recycle call, or
// the state of another row is changed.
TError ThriftServiceRestoreFileFromRecycleByFileIdArgs::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  fileDetailId = std::move(v);
  return TError();
}

// Frames the Result_ of the restore. As in the other Result types, the method is const, so writing
// does not use up the value.
TError ThriftServiceRestoreFileFromRecycleByFileIdResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("RestoreFileFromRecycleByFileId_result")) return e.Prefixed("*RPCService.ThriftServiceRestoreFileFromRecycleByFileIdResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the result code of the restore in field 0. An error here ends up in SendReply, which still
// tries to end and flush the message.
TError ThriftServiceRestoreFileFromRecycleByFileIdResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceRestoreFileFromRecycleByFileIdResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceRestoreFileFromRecycleByFileIdResult write field end error 0:success: ");
  return TError();
}

// Reads a file, a detail and the labels to link. The label list is optional: without field 3
// fileLableIds stays unset, which the handler accepts and answers Ok.
TError ThriftServiceSaveFileLabelRelatesArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceSaveFileLabelRelatesArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceSaveFileLabelRelatesArgs field " + std::to_string(id) + " read error: ");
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
      // A field 3 that comes twice gives the later list alone, since readField3 starts with a new
      // vector and does not append to the old one.
      case 3:
        e = readField3(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceSaveFileLabelRelatesArgs read struct end error: ");
  return TError();
}

// Stores the file to which all labels of the list will be linked; the id is sent once and not per
// label.
TError ThriftServiceSaveFileLabelRelatesArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  fileId = std::move(v);
  return TError();
}

// Stores the detail id shared by all the links made in this call.
TError ThriftServiceSaveFileLabelRelatesArgs::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  fileDetailId = std::move(v);
  return TError();
}

TError ThriftServiceSaveFileLabelRelatesArgs::readField3(TProtocol* iprot) {
  int8_t elemType = 0;
  int32_t size = 0;
  // The element type is not trusted: every element is read as an i32, so the
  // count is bounded by four-byte elements whatever type the header names.
  if (TError e = iprot->ReadListBeginAs(T_I32, &elemType, &size)) return e.Prefixed("error reading list begin: ");
  // Sets the list even when it will have no elements. The handler tests for both an unset and an
  // empty list and writes nothing in either case.
  fileLableIds.emplace();
  // Reserving first avoids moving the elements as the vector grows. The count comes from the list
  // header, so the bound mentioned above has to hold before memory is set aside.
  fileLableIds->reserve(static_cast<size_t>(size));
  for (int32_t i = 0; i < size; ++i) {
    int32_t v = 0;
    // An element that cannot be read ends the call with the earlier ids already in the vector;
    // they are not used, because the processor stops on the error.
    if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 0: ");
    fileLableIds->push_back(v);
  }
  // The list end has to be read after the last element, and also for an empty list, before Read
  // goes on to the field end.
  if (TError e = iprot->ReadListEnd()) return e.Prefixed("error reading list end: ");
  return TError();
}

// Frames the one Result_ for all links together. There is no code per label, in keeping with the
// handler, which saves them in a single catalogue call.
TError ThriftServiceSaveFileLabelRelatesResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("SaveFileLabelRelates_result")) return e.Prefixed("*RPCService.ThriftServiceSaveFileLabelRelatesResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the common result code. Labels that were linked before are skipped by the catalogue and
// are not reported separately.
TError ThriftServiceSaveFileLabelRelatesResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceSaveFileLabelRelatesResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceSaveFileLabelRelatesResult write field end error 0:success: ");
  return TError();
}

// Reads the ids for a single link. This differs from the plural method in field 3, which is one
// i32 here and a list there, so the two argument structs cannot be exchanged.
TError ThriftServiceSaveFileLabelRelateArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceSaveFileLabelRelateArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceSaveFileLabelRelateArgs field " + std::to_string(id) + " read error: ");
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
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceSaveFileLabelRelateArgs read struct end error: ");
  return TError();
}

// Stores the file side of the link. The zero in the local is a start value for the read and
// reaches the member only if it was sent.
TError ThriftServiceSaveFileLabelRelateArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  fileId = std::move(v);
  return TError();
}

// Stores the detail side of the link, to be passed on between the file id and the label id.
TError ThriftServiceSaveFileLabelRelateArgs::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  fileDetailId = std::move(v);
  return TError();
}

// Stores the label side of the link. An absent field is not noticed here or in the processor, so a
// client has to send all three numbers.
TError ThriftServiceSaveFileLabelRelateArgs::readField3(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 3: ");
  fileLableId = std::move(v);
  return TError();
}

// Frames the Result_ of saving one link, with the singular name SaveFileLabelRelate_result that
// belongs to this method.
TError ThriftServiceSaveFileLabelRelateResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("SaveFileLabelRelate_result")) return e.Prefixed("*RPCService.ThriftServiceSaveFileLabelRelateResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the code for the one link. A busy service answers through this same field, so the client
// has to look at the code and not just at whether a reply came.
TError ThriftServiceSaveFileLabelRelateResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceSaveFileLabelRelateResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceSaveFileLabelRelateResult write field end error 0:success: ");
  return TError();
}

// Reads the three numbers that name the link to be removed. They have the same ids and types as
// those of SaveFileLabelRelate, so one set of arguments can make a link and remove it again.
TError ThriftServiceDeleteFileLabelRelateArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceDeleteFileLabelRelateArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceDeleteFileLabelRelateArgs field " + std::to_string(id) + " read error: ");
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
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceDeleteFileLabelRelateArgs read struct end error: ");
  return TError();
}

// Stores the file id of the link. All three numbers are i32, so their meaning hangs on the field
// ids alone.
TError ThriftServiceDeleteFileLabelRelateArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  fileId = std::move(v);
  return TError();
}

TError ThriftServiceDeleteFileLabelRelateArgs::readField2(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 2: ");
  fileDetailId = std::move(v);
  return TError();
}

// Stores the label id. The handler passes the three members on in the order file, detail, label,
// which is also the order of the ids 1, 2 and 3.
TError ThriftServiceDeleteFileLabelRelateArgs::readField3(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 3: ");
  fileLableId = std::move(v);
  return TError();
}

// Frames the Result_ of removing a link. Removing a link does not delete the label, which has its
// own method and its own Result type.
TError ThriftServiceDeleteFileLabelRelateResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("DeleteFileLabelRelate_result")) return e.Prefixed("*RPCService.ThriftServiceDeleteFileLabelRelateResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the code. ThriftServiceImpl does not say whether the link was there, so an Ok means that
// the catalogue raised no error.
TError ThriftServiceDeleteFileLabelRelateResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceDeleteFileLabelRelateResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceDeleteFileLabelRelateResult write field end error 0:success: ");
  return TError();
}

// Reads the detail record from field 1. The record is needed, and its absence is found by the
// processor after this method has returned without an error.
TError ThriftServiceSaveFileOfDetailArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceSaveFileOfDetailArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceSaveFileOfDetailArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceSaveFileOfDetailArgs read struct end error: ");
  return TError();
}

// Creates the record and lets it read itself up to its own end, so the outer loop next sees the
// field end of field 1 and not a field of the record.
TError ThriftServiceSaveFileOfDetailArgs::readField1(TProtocol* iprot) {
  fileDetail.emplace();
  if (TError e = fileDetail->Read(iprot)) return e.Prefixed("*RPCService.FileDetail error reading struct: ");
  return TError();
}

// Frames a reply that holds a bare number and not a Result_ record, so a client finds no result
// code in it.
TError ThriftServiceSaveFileOfDetailResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("SaveFileOfDetail_result")) return e.Prefixed("*RPCService.ThriftServiceSaveFileOfDetailResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the id of the saved detail. The test is on presence and not on the number: while the
// service is busy ThriftServiceImpl answers 0, and that 0 is sent as a value like any other.
TError ThriftServiceSaveFileOfDetailResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_I32, 0)) return e.Prefixed("*RPCService.ThriftServiceSaveFileOfDetailResult write field begin error 0:success: ");
  if (TError e = oprot->WriteI32(*Success)) return e.Prefixed("*RPCService.ThriftServiceSaveFileOfDetailResult.success (0) field write error: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceSaveFileOfDetailResult write field end error 0:success: ");
  return TError();
}

// Reads the id of one detail record from field 1, the only field that is kept.
TError ThriftServiceGetFileOfDetailByIdArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetFileOfDetailByIdArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetFileOfDetailByIdArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileOfDetailByIdArgs read struct end error: ");
  return TError();
}

// Takes a 32-bit detail id. It is handed to the catalogue, which takes it on from there, so an id
// that does not exist is no error at this level.
TError ThriftServiceGetFileOfDetailByIdArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  fileDetailId = std::move(v);
  return TError();
}

// Frames the detail record. A busy service gives a struct without a field, while an unknown id
// gives a struct whose field 0 holds an empty record.
TError ThriftServiceGetFileOfDetailByIdResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetFileOfDetailById_result")) return e.Prefixed("*RPCService.ThriftServiceGetFileOfDetailByIdResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Leaves without writing only for the unset value of a busy service. For an unknown id
// ThriftServiceImpl sets an empty record, which passes this test and is sent.
TError ThriftServiceGetFileOfDetailByIdResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceGetFileOfDetailByIdResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.FileDetail error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileOfDetailByIdResult write field end error 0:success: ");
  return TError();
}

// The call carries no setting, so the struct has no member and its fields, if any, are dropped.
TError ThriftServiceSetMakeImageThumbnailArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceSetMakeImageThumbnailArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceSetMakeImageThumbnailArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceSetMakeImageThumbnailArgs read struct end error: ");
  return TError();
}

// Frames the Result_ of the call in the same way as the other methods that answer a code.
TError ThriftServiceSetMakeImageThumbnailResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("SetMakeImageThumbnail_result")) return e.Prefixed("*RPCService.ThriftServiceSetMakeImageThumbnailResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

TError ThriftServiceSetMakeImageThumbnailResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceSetMakeImageThumbnailResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceSetMakeImageThumbnailResult write field end error 0:success: ");
  return TError();
}

// Reads a call that a client may repeat often while an import runs; it has no arguments, so in the
// common case one field header is all there is to read.
TError ThriftServiceGetBatchFileLoadStateArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetBatchFileLoadStateArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetBatchFileLoadStateArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetBatchFileLoadStateArgs read struct end error: ");
  return TError();
}

// Frames the progress record. The numbers in it come from one snapshot taken by the handler, so
// they fit together even if the import has gone on by the time they are written.
TError ThriftServiceGetBatchFileLoadStateResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetBatchFileLoadState_result")) return e.Prefixed("*RPCService.ThriftServiceGetBatchFileLoadStateResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the progress record whether or not an import is running: ThriftServiceImpl sets the value
// on every call.
TError ThriftServiceGetBatchFileLoadStateResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceGetBatchFileLoadStateResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.FileLoadPrcInfo error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetBatchFileLoadStateResult write field end error 0:success: ");
  return TError();
}

// Reads the source folder as two texts, root path and sub path. An absent one is not noticed here,
// and the handler receives the member as it is.
TError ThriftServiceStartBatchFileLoadArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceStartBatchFileLoadArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceStartBatchFileLoadArgs field " + std::to_string(id) + " read error: ");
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
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceStartBatchFileLoadArgs read struct end error: ");
  return TError();
}

// Stores the root path as sent. It is not tested for being a folder that exists; trouble with it
// can show up only after the handler has been called.
TError ThriftServiceStartBatchFileLoadArgs::readField1(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 1: ");
  srcRootPath = std::move(v);
  return TError();
}

// Stores the sub path apart from the root path. The two are not joined here, and the handler
// passes them on separately as well.
TError ThriftServiceStartBatchFileLoadArgs::readField2(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 2: ");
  srcSubPath = std::move(v);
  return TError();
}

// Frames the Result_ of the start. The reply tells whether the run was started, not how it went;
// for that a client asks for the load state.
TError ThriftServiceStartBatchFileLoadResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("StartBatchFileLoad_result")) return e.Prefixed("*RPCService.ThriftServiceStartBatchFileLoadResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the start code. When an import is already running ThriftServiceImpl puts that run's start
// reason into the record, so a code other than Ok is a normal answer here.
TError ThriftServiceStartBatchFileLoadResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceStartBatchFileLoadResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceStartBatchFileLoadResult write field end error 0:success: ");
  return TError();
}

// Stopping needs no id of a run, as the handler stops whatever import is running, so there are no
// arguments.
TError ThriftServiceStopBatchFileLoadArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceStopBatchFileLoadArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceStopBatchFileLoadArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceStopBatchFileLoadArgs read struct end error: ");
  return TError();
}

// Frames the Result_ of the stop. The handler waits for the import thread to end before it
// returns, so this struct may be written long after the call was read.
TError ThriftServiceStopBatchFileLoadResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("StopBatchFileLoad_result")) return e.Prefixed("*RPCService.ThriftServiceStopBatchFileLoadResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends Ok also when no import was running, since ThriftServiceImpl does not tell the two cases
// apart.
TError ThriftServiceStopBatchFileLoadResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceStopBatchFileLoadResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceStopBatchFileLoadResult write field end error 0:success: ");
  return TError();
}

// Reads the empty argument struct of the query for root paths; all of them are sent, so there is
// nothing to choose.
TError ThriftServiceGetFileRootPathsArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetFileRootPathsArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetFileRootPathsArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileRootPathsArgs read struct end error: ");
  return TError();
}

TError ThriftServiceGetFileRootPathsResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetFileRootPaths_result")) return e.Prefixed("*RPCService.ThriftServiceGetFileRootPathsResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Writes the root paths as a list of records. They go out as a list and not as a map by id, so a
// client that looks for one path id has to go through them.
TError ThriftServiceGetFileRootPathsResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_LIST, 0)) return e.Prefixed("*RPCService.ThriftServiceGetFileRootPathsResult write field begin error 0:success: ");
  if (Success->size() > 0x7fffffffu) return TError::Protocol(kProtocolSizeLimit, "too many elements").Prefixed("error writing list begin: ");
  if (TError e = oprot->WriteListBegin(T_STRUCT, static_cast<int32_t>(Success->size()))) return e.Prefixed("error writing list begin: ");
  for (const auto& v : *Success) {
    if (TError e = v.Write(oprot)) return e.Prefixed("*RPCService.RootPath error writing struct: ");
  }
  if (TError e = oprot->WriteListEnd()) return e.Prefixed("error writing list end: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetFileRootPathsResult write field end error 0:success: ");
  return TError();
}

// Reads a path id and the two texts that belong to it. The handler is given all three in any case
// and is not told which of them were sent.
TError ThriftServiceUpdateFileRootPathArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceUpdateFileRootPathArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceUpdateFileRootPathArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      // One number and two strings: exchanging fields 2 and 3 would go unnoticed, because both
      // texts are read in the same way.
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
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceUpdateFileRootPathArgs read struct end error: ");
  return TError();
}

TError ThriftServiceUpdateFileRootPathArgs::readField1(TProtocol* iprot) {
  int32_t v = 0;
  if (TError e = iprot->ReadI32(&v)) return e.Prefixed("error reading field 1: ");
  pathId = std::move(v);
  return TError();
}

// Stores the root path text unchanged. No separator is added or removed and no lookup on disk is
// made while reading.
TError ThriftServiceUpdateFileRootPathArgs::readField2(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 2: ");
  fileRootPath = std::move(v);
  return TError();
}

// Stores the thumbnail path in its own member, so the two paths can point to different places.
TError ThriftServiceUpdateFileRootPathArgs::readField3(TProtocol* iprot) {
  std::string v;
  if (TError e = iprot->ReadString(&v)) return e.Prefixed("error reading field 3: ");
  fileRootThumbPath = std::move(v);
  return TError();
}

// Frames the Result_ of the path change; the new paths are not sent back, so a client that wants
// to see them asks for the list.
TError ThriftServiceUpdateFileRootPathResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("UpdateFileRootPath_result")) return e.Prefixed("*RPCService.ThriftServiceUpdateFileRootPathResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

TError ThriftServiceUpdateFileRootPathResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceUpdateFileRootPathResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceUpdateFileRootPathResult write field end error 0:success: ");
  return TError();
}

// Reads an empty struct: the settings are asked for as a whole and not one by one.
TError ThriftServiceGetAppConfigArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceGetAppConfigArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceGetAppConfigArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceGetAppConfigArgs read struct end error: ");
  return TError();
}

TError ThriftServiceGetAppConfigResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("GetAppConfig_result")) return e.Prefixed("*RPCService.ThriftServiceGetAppConfigResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the settings as one AppConfig record. The same record type is read by UpdateAppConfig, so
// a client can change a member and send the record back.
TError ThriftServiceGetAppConfigResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceGetAppConfigResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.AppConfig error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceGetAppConfigResult write field end error 0:success: ");
  return TError();
}

// Reads the new settings from field 1. The record is held in an optional, so the processor can
// refuse a call that came without it.
TError ThriftServiceUpdateAppConfigArgs::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e.Prefixed("*RPCService.ThriftServiceUpdateAppConfigArgs read error: ");
  for (;;) {
    int8_t type = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&type, &id)) {
      return e.Prefixed("*RPCService.ThriftServiceUpdateAppConfigArgs field " + std::to_string(id) + " read error: ");
    }
    if (type == ::platform::thrift::T_STOP) break;
    TError e;
    switch (id) {
      case 1:
        e = readField1(iprot);
        break;
      default:
        e = iprot->Skip(type);
        break;
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  if (TError e = iprot->ReadStructEnd()) return e.Prefixed("*RPCService.ThriftServiceUpdateAppConfigArgs read struct end error: ");
  return TError();
}

// Each read starts from a new AppConfig. Settings left out by the client are therefore at that
// type's initial values, not at the ones now in force, when the handler sees the record.
TError ThriftServiceUpdateAppConfigArgs::readField1(TProtocol* iprot) {
  conf.emplace();
  if (TError e = conf->Read(iprot)) return e.Prefixed("*RPCService.AppConfig error reading struct: ");
  return TError();
}

TError ThriftServiceUpdateAppConfigResult::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("UpdateAppConfig_result")) return e.Prefixed("*RPCService.ThriftServiceUpdateAppConfigResult write struct begin error: ");
  if (TError e = writeField0(oprot)) return e;
  if (TError e = oprot->WriteFieldStop()) return e.Prefixed("write field stop error: ");
  if (TError e = oprot->WriteStructEnd()) return e.Prefixed("write struct stop error: ");
  return TError();
}

// Sends the result code of the settings change in field 0, leaving it out if the handler set no
// value.
TError ThriftServiceUpdateAppConfigResult::writeField0(TProtocol* oprot) const {
  if (!Success) return TError();
  if (TError e = oprot->WriteFieldBegin("success", T_STRUCT, 0)) return e.Prefixed("*RPCService.ThriftServiceUpdateAppConfigResult write field begin error 0:success: ");
  if (TError e = Success->Write(oprot)) return e.Prefixed("*RPCService.Result_ error writing struct: ");
  if (TError e = oprot->WriteFieldEnd()) return e.Prefixed("*RPCService.ThriftServiceUpdateAppConfigResult write field end error 0:success: ");
  return TError();
}

namespace {

// Answers a call whose arguments cannot be used with an exception of kind 7;
// the connection is then closed.
ProcessResult RefuseArguments(const char* method, int32_t seqId, TProtocol* iprot, TProtocol* oprot,
                              const TError& err) {
  (void)iprot->ReadMessageEnd();
  // The message of the read error goes to the client word for word, so the prefixes added on the
  // way up are what the client's error shows.
  TApplicationException x;
  x.type = kAppProtocolError;
  x.message = err.message();
  SendException(oprot, method, seqId, x);
  // The first member false ends the connection: after a failed read nobody knows where the next
  // message starts. A missing argument is treated the same way, although its struct was read to
  // the end.
  return {false, err};
}

// Builds the error for a record argument that did not come, for example
// "*RPCService.ThriftServiceAddFileLabelArgs missing required argument fileLabel". It is used by
// the four processors whose argument is a record.
TError MissingArgument(const char* type_tag, const char* name) {
  return TError::Protocol(kProtocolInvalidData,
                          std::string(type_tag) + " missing required argument " + name);
}

// Answers a handler failure with an exception of kind 6; the connection goes on.
ProcessResult InternalError(const char* method, int32_t seqId, TProtocol* oprot, const Error& err) {
  TApplicationException x;
  x.type = kAppInternalError;
  // The client sees the method and the handler's own text: a failing GetFileTypes gives "Internal
  // error processing GetFileTypes: " with the error's message after it.
  x.message = std::string("Internal error processing ") + method + ": " + err.message();
  SendException(oprot, method, seqId, x);
  // True keeps the connection, because the arguments were read in full before the handler ran and
  // the stream is still in step. The error is returned along with it, so the caller can tell this
  // case from a normal reply.
  return {true, TError::From(err)};
}

// Writes the reply. Every step is tried; the first failure is returned.
template <typename R>
ProcessResult SendReply(const char* method, int32_t seqId, TProtocol* oprot, const R& result) {
  // The reply repeats the method name and the sequence number of the call, by which a client
  // matches replies to calls.
  TError first = oprot->WriteMessageBegin(method, T_REPLY, seqId);
  TError e = result.Write(oprot);
  // Keeps the earliest failure. If the message begin and the struct both fail, the error of the
  // begin is returned and the later one, most likely a consequence, is dropped.
  if (!first) first = e;
  e = oprot->WriteMessageEnd();
  if (!first) first = e;
  // Flush comes last, since the data may lie in a buffer until then. It is also called after a
  // failed step, so the other side can be left with an incomplete reply, and the false below
  // reports that.
  e = oprot->Flush();
  if (!first) first = e;
  if (first) return {false, first};
  return {true, TError()};
}

}  // namespace

// Serves one method: reads the arguments, calls the handler and sends the outcome. There are three
// ways out: refused arguments, a handler error and a reply. It keeps no state between calls
// besides the handler reference.
class thriftServiceProcessorGetServiceVersion final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetServiceVersion(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetServiceVersionArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetServiceVersion", seqId, iprot, oprot, err);
    // A plain string, not an optional: the handler has no way to answer without a value, so field
    // 0 is in each reply this processor sends.
    std::string ret{};
    Error herr = handler.GetServiceVersion(&ret);
    // Tested before a Result exists, so whatever a failing handler left in ret is thrown away and
    // the client gets the exception alone.
    if (herr) return InternalError("GetServiceVersion", seqId, oprot, herr);
    ThriftServiceGetServiceVersionResult result;
    result.Success = std::move(ret);
    return SendReply("GetServiceVersion", seqId, oprot, result);
  }

 private:
  // A reference and not a copy: the handler belongs to someone else and must live longer than this
  // processor.
  ThriftService& handler;
};

// Passes the handler an empty optional to fill. If the handler returned without an error but left
// it empty, the reply would be sent without field 0.
class thriftServiceProcessorGetComputerInfo final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetComputerInfo(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetComputerInfoArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetComputerInfo", seqId, iprot, oprot, err);
    std::optional<::RPCService::ComputerInfo> ret;
    Error herr = handler.GetComputerInfo(&ret);
    if (herr) return InternalError("GetComputerInfo", seqId, oprot, herr);
    ThriftServiceGetComputerInfoResult result;
    result.Success = std::move(ret);
    return SendReply("GetComputerInfo", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// A handler error, such as a login info that could not be made, becomes an exception with the
// handler's text. The client thus gets either a full pairing text or an exception, not a partial
// text.
class thriftServiceProcessorGetAppLoginInfo final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetAppLoginInfo(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetAppLoginInfoArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetAppLoginInfo", seqId, iprot, oprot, err);
    std::string ret{};
    Error herr = handler.GetAppLoginInfo(&ret);
    if (herr) return InternalError("GetAppLoginInfo", seqId, oprot, herr);
    ThriftServiceGetAppLoginInfoResult result;
    result.Success = std::move(ret);
    return SendReply("GetAppLoginInfo", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Answers in full during an import too, because ThriftServiceImpl makes no busy test for this
// method.
class thriftServiceProcessorGetFileTypes final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetFileTypes(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetFileTypesArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetFileTypes", seqId, iprot, oprot, err);
    std::optional<std::map<int32_t, ::RPCService::FileType>> ret;
    Error herr = handler.GetFileTypes(&ret);
    if (herr) return InternalError("GetFileTypes", seqId, oprot, herr);
    ThriftServiceGetFileTypesResult result;
    // Moves the whole map into the reply struct. ret is not used after this line, so its
    // moved-from state does no harm, and no entry is copied.
    result.Success = std::move(ret);
    return SendReply("GetFileTypes", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Does not know about the busy state itself: a placeholder label set by the handler is sent like
// any other map.
class thriftServiceProcessorGetFileLabels final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetFileLabels(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetFileLabelsArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetFileLabels", seqId, iprot, oprot, err);
    std::optional<std::map<int32_t, ::RPCService::FileLabel>> ret;
    Error herr = handler.GetFileLabels(&ret);
    if (herr) return InternalError("GetFileLabels", seqId, oprot, herr);
    ThriftServiceGetFileLabelsResult result;
    result.Success = std::move(ret);
    return SendReply("GetFileLabels", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

class thriftServiceProcessorAddFileLabel final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorAddFileLabel(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceAddFileLabelArgs args;
    TError err = args.Read(iprot);
    // The test waits for a read without error, so that a real read error is not replaced by the
    // text about a missing argument. Without it, the call below would dereference an unset
    // optional.
    if (!err && !args.fileLabel) err = MissingArgument("*RPCService.ThriftServiceAddFileLabelArgs", "fileLabel");
    if (err) return RefuseArguments("AddFileLabel", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    // The label is passed by dereferencing the optional; the lines above have made sure that it is
    // set by now.
    Error herr = handler.AddFileLabel(*args.fileLabel, &ret);
    if (herr) return InternalError("AddFileLabel", seqId, oprot, herr);
    ThriftServiceAddFileLabelResult result;
    result.Success = std::move(ret);
    return SendReply("AddFileLabel", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Needs the label record like AddFileLabel, and refuses the call without one. The name is used
// four times in Process, in the refusal, the exception, the reply and the missing-argument text,
// and must be the wire spelling each time.
class thriftServiceProcessorUpateFileLabel final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorUpateFileLabel(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceUpateFileLabelArgs args;
    TError err = args.Read(iprot);
    if (!err && !args.fileLabel) err = MissingArgument("*RPCService.ThriftServiceUpateFileLabelArgs", "fileLabel");
    if (err) return RefuseArguments("UpateFileLabel", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.UpateFileLabel(*args.fileLabel, &ret);
    if (herr) return InternalError("UpateFileLabel", seqId, oprot, herr);
    ThriftServiceUpateFileLabelResult result;
    result.Success = std::move(ret);
    return SendReply("UpateFileLabel", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// No test for a missing argument here: labelId is a plain number, and a call without it cannot be
// told from one that sent the initial value.
class thriftServiceProcessorDeleteFileLabel final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorDeleteFileLabel(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceDeleteFileLabelArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("DeleteFileLabel", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.DeleteFileLabel(args.labelId, &ret);
    if (herr) return InternalError("DeleteFileLabel", seqId, oprot, herr);
    ThriftServiceDeleteFileLabelResult result;
    result.Success = std::move(ret);
    return SendReply("DeleteFileLabel", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Hands over four values of which three are int32_t. The order labelId, parentLabelId, labelName,
// labelType has to be kept by hand, as the compiler would accept two numbers exchanged.
class thriftServiceProcessorGetLabelOfFileIds final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetLabelOfFileIds(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetLabelOfFileIdsArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetLabelOfFileIds", seqId, iprot, oprot, err);
    std::optional<std::vector<int32_t>> ret;
    Error herr = handler.GetLabelOfFileIds(args.labelId, args.parentLabelId, args.labelName, args.labelType, &ret);
    if (herr) return InternalError("GetLabelOfFileIds", seqId, oprot, herr);
    ThriftServiceGetLabelOfFileIdsResult result;
    result.Success = std::move(ret);
    return SendReply("GetLabelOfFileIds", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// The whole listing is collected in ret before the reply begins, so a failure in the handler can
// still be answered with an exception and not with a broken reply.
class thriftServiceProcessorGetFileInfos final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetFileInfos(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetFileInfosArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetFileInfos", seqId, iprot, oprot, err);
    std::optional<std::map<int32_t, ::RPCService::FileInfo>> ret;
    Error herr = handler.GetFileInfos(&ret);
    if (herr) return InternalError("GetFileInfos", seqId, oprot, herr);
    ThriftServiceGetFileInfosResult result;
    result.Success = std::move(ret);
    return SendReply("GetFileInfos", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Passes createTime before fileMd5. Both are strings, so the order in this call is all that keeps
// them apart.
class thriftServiceProcessorUpdateFileInfoCreateTime final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorUpdateFileInfoCreateTime(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceUpdateFileInfoCreateTimeArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("UpdateFileInfoCreateTime", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.UpdateFileInfoCreateTime(args.createTime, args.fileMd5, &ret);
    if (herr) return InternalError("UpdateFileInfoCreateTime", seqId, oprot, herr);
    ThriftServiceUpdateFileInfoCreateTimeResult result;
    result.Success = std::move(ret);
    return SendReply("UpdateFileInfoCreateTime", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// The map is complete before the first byte of the reply is written, which is needed because its
// count goes ahead of its entries.
class thriftServiceProcessorGetFileDetails final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetFileDetails(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetFileDetailsArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetFileDetails", seqId, iprot, oprot, err);
    std::optional<std::map<int32_t, ::RPCService::FileDetail>> ret;
    Error herr = handler.GetFileDetails(&ret);
    if (herr) return InternalError("GetFileDetails", seqId, oprot, herr);
    ThriftServiceGetFileDetailsResult result;
    result.Success = std::move(ret);
    return SendReply("GetFileDetails", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// An unknown file is not turned into an exception: the handler returns no error and leaves ret
// empty, and the reply then has no field 0.
class thriftServiceProcessorGetFileInfoByFileId final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetFileInfoByFileId(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetFileInfoByFileIdArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetFileInfoByFileId", seqId, iprot, oprot, err);
    std::optional<::RPCService::FileInfo> ret;
    Error herr = handler.GetFileInfoByFileId(args.fileId, &ret);
    if (herr) return InternalError("GetFileInfoByFileId", seqId, oprot, herr);
    ThriftServiceGetFileInfoByFileIdResult result;
    result.Success = std::move(ret);
    return SendReply("GetFileInfoByFileId", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Sends the label records of one file; the handler decides which parts of each record are filled.
class thriftServiceProcessorGetFileOfLabels final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetFileOfLabels(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetFileOfLabelsArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetFileOfLabels", seqId, iprot, oprot, err);
    std::optional<std::vector<::RPCService::FileLabel>> ret;
    Error herr = handler.GetFileOfLabels(args.fileId, &ret);
    if (herr) return InternalError("GetFileOfLabels", seqId, oprot, herr);
    ThriftServiceGetFileOfLabelsResult result;
    result.Success = std::move(ret);
    return SendReply("GetFileOfLabels", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Sends bare ids in a std::vector<int32_t>, the same type as the wire list, so nothing has to be
// converted on the way.
class thriftServiceProcessorGetFileOfLabelIds final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetFileOfLabelIds(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetFileOfLabelIdsArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetFileOfLabelIds", seqId, iprot, oprot, err);
    std::optional<std::vector<int32_t>> ret;
    Error herr = handler.GetFileOfLabelIds(args.fileId, &ret);
    if (herr) return InternalError("GetFileOfLabelIds", seqId, oprot, herr);
    ThriftServiceGetFileOfLabelIdsResult result;
    result.Success = std::move(ret);
    return SendReply("GetFileOfLabelIds", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

class thriftServiceProcessorSearchFiles final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorSearchFiles(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceSearchFilesArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("SearchFiles", seqId, iprot, oprot, err);
    std::optional<std::vector<int32_t>> ret;
    // labelIds is passed on as an optional, so the handler gets to see the difference between a
    // list that was not sent and an empty one.
    Error herr = handler.SearchFiles(args.beginTime, args.endTime, args.labelIds, &ret);
    if (herr) return InternalError("SearchFiles", seqId, oprot, herr);
    ThriftServiceSearchFilesResult result;
    result.Success = std::move(ret);
    return SendReply("SearchFiles", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// The handler's work is done before the reply is sent. If sending fails, the file is gone all the
// same, and a client that repeats the call must expect that.
class thriftServiceProcessorDeleteFileByFileId final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorDeleteFileByFileId(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceDeleteFileByFileIdArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("DeleteFileByFileId", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.DeleteFileByFileId(args.fileId, args.fileDetailId, &ret);
    if (herr) return InternalError("DeleteFileByFileId", seqId, oprot, herr);
    ThriftServiceDeleteFileByFileIdResult result;
    result.Success = std::move(ret);
    return SendReply("DeleteFileByFileId", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Has the same arguments as the processor above and differs in the handler method it calls; the
// two must not be exchanged, as they delete in different ways.
class thriftServiceProcessorDeleteFilesByFileId final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorDeleteFilesByFileId(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceDeleteFilesByFileIdArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("DeleteFilesByFileId", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.DeleteFilesByFileId(args.fileId, args.fileDetailId, &ret);
    if (herr) return InternalError("DeleteFilesByFileId", seqId, oprot, herr);
    ThriftServiceDeleteFilesByFileIdResult result;
    result.Success = std::move(ret);
    return SendReply("DeleteFilesByFileId", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// A refusal while the service is busy comes back without an error, so it goes down the reply path
// and keeps the connection.
class thriftServiceProcessorRemoveFileToRecycleByFileId final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorRemoveFileToRecycleByFileId(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceRemoveFileToRecycleByFileIdArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("RemoveFileToRecycleByFileId", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.RemoveFileToRecycleByFileId(args.fileId, args.fileDetailId, &ret);
    if (herr) return InternalError("RemoveFileToRecycleByFileId", seqId, oprot, herr);
    ThriftServiceRemoveFileToRecycleByFileIdResult result;
    result.Success = std::move(ret);
    return SendReply("RemoveFileToRecycleByFileId", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Reads the same two ids as the recycle processor and calls the opposite handler method.
class thriftServiceProcessorRestoreFileFromRecycleByFileId final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorRestoreFileFromRecycleByFileId(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceRestoreFileFromRecycleByFileIdArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("RestoreFileFromRecycleByFileId", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.RestoreFileFromRecycleByFileId(args.fileId, args.fileDetailId, &ret);
    if (herr) return InternalError("RestoreFileFromRecycleByFileId", seqId, oprot, herr);
    ThriftServiceRestoreFileFromRecycleByFileIdResult result;
    result.Success = std::move(ret);
    return SendReply("RestoreFileFromRecycleByFileId", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

class thriftServiceProcessorSaveFileLabelRelates final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorSaveFileLabelRelates(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceSaveFileLabelRelatesArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("SaveFileLabelRelates", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    // The list may be unset, and it is not demanded here: the handler takes the optional and
    // treats an unset list as nothing to do.
    Error herr = handler.SaveFileLabelRelates(args.fileId, args.fileDetailId, args.fileLableIds, &ret);
    if (herr) return InternalError("SaveFileLabelRelates", seqId, oprot, herr);
    ThriftServiceSaveFileLabelRelatesResult result;
    result.Success = std::move(ret);
    return SendReply("SaveFileLabelRelates", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Links a single label, passing three numbers in the order file, detail, label; all have the same
// type, so the order is the only safeguard against a wrong link.
class thriftServiceProcessorSaveFileLabelRelate final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorSaveFileLabelRelate(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceSaveFileLabelRelateArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("SaveFileLabelRelate", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.SaveFileLabelRelate(args.fileId, args.fileDetailId, args.fileLableId, &ret);
    if (herr) return InternalError("SaveFileLabelRelate", seqId, oprot, herr);
    ThriftServiceSaveFileLabelRelateResult result;
    result.Success = std::move(ret);
    return SendReply("SaveFileLabelRelate", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Removes one link. An error from the catalogue is answered with an exception and leaves the
// connection open for a further try.
class thriftServiceProcessorDeleteFileLabelRelate final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorDeleteFileLabelRelate(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceDeleteFileLabelRelateArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("DeleteFileLabelRelate", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.DeleteFileLabelRelate(args.fileId, args.fileDetailId, args.fileLableId, &ret);
    if (herr) return InternalError("DeleteFileLabelRelate", seqId, oprot, herr);
    ThriftServiceDeleteFileLabelRelateResult result;
    result.Success = std::move(ret);
    return SendReply("DeleteFileLabelRelate", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

class thriftServiceProcessorSaveFileOfDetail final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorSaveFileOfDetail(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceSaveFileOfDetailArgs args;
    TError err = args.Read(iprot);
    // Tests for the record only when err is still empty, and puts the finding into the same
    // variable, so that both kinds of bad argument leave through the one refusal below.
    if (!err && !args.fileDetail) err = MissingArgument("*RPCService.ThriftServiceSaveFileOfDetailArgs", "fileDetail");
    if (err) return RefuseArguments("SaveFileOfDetail", seqId, iprot, oprot, err);
    // A number set to 0 at the start. The handler writes it in each case that ends without an
    // error, and the reply then carries it even if it is 0.
    int32_t ret{};
    Error herr = handler.SaveFileOfDetail(*args.fileDetail, &ret);
    if (herr) return InternalError("SaveFileOfDetail", seqId, oprot, herr);
    ThriftServiceSaveFileOfDetailResult result;
    result.Success = std::move(ret);
    return SendReply("SaveFileOfDetail", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Two different empty answers can come through here: an unset optional gives a reply without field
// 0, an empty record gives a reply with one.
class thriftServiceProcessorGetFileOfDetailById final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetFileOfDetailById(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetFileOfDetailByIdArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetFileOfDetailById", seqId, iprot, oprot, err);
    std::optional<::RPCService::FileDetail> ret;
    Error herr = handler.GetFileOfDetailById(args.fileDetailId, &ret);
    if (herr) return InternalError("GetFileOfDetailById", seqId, oprot, herr);
    ThriftServiceGetFileOfDetailByIdResult result;
    result.Success = std::move(ret);
    return SendReply("GetFileOfDetailById", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Follows the common path in full, arguments included, so a broken call is refused here as well.
class thriftServiceProcessorSetMakeImageThumbnail final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorSetMakeImageThumbnail(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceSetMakeImageThumbnailArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("SetMakeImageThumbnail", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.SetMakeImageThumbnail(&ret);
    if (herr) return InternalError("SetMakeImageThumbnail", seqId, oprot, herr);
    ThriftServiceSetMakeImageThumbnailResult result;
    result.Success = std::move(ret);
    return SendReply("SetMakeImageThumbnail", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// The handler call changes something besides ret: ThriftServiceImpl updates its own busy flag from
// the progress it has just read.
class thriftServiceProcessorGetBatchFileLoadState final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetBatchFileLoadState(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetBatchFileLoadStateArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetBatchFileLoadState", seqId, iprot, oprot, err);
    std::optional<::RPCService::FileLoadPrcInfo> ret;
    Error herr = handler.GetBatchFileLoadState(&ret);
    if (herr) return InternalError("GetBatchFileLoadState", seqId, oprot, herr);
    ThriftServiceGetBatchFileLoadStateResult result;
    result.Success = std::move(ret);
    return SendReply("GetBatchFileLoadState", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Returns as soon as the start has been decided and does not wait for the import to end. A run
// already under way is reported by the code in ret and not by herr.
class thriftServiceProcessorStartBatchFileLoad final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorStartBatchFileLoad(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceStartBatchFileLoadArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("StartBatchFileLoad", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.StartBatchFileLoad(args.srcRootPath, args.srcSubPath, &ret);
    if (herr) return InternalError("StartBatchFileLoad", seqId, oprot, herr);
    ThriftServiceStartBatchFileLoadResult result;
    result.Success = std::move(ret);
    return SendReply("StartBatchFileLoad", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

class thriftServiceProcessorStopBatchFileLoad final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorStopBatchFileLoad(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceStopBatchFileLoadArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("StopBatchFileLoad", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    // This call can take long, because ThriftServiceImpl waits in it for the import thread to end.
    // Nothing is read from or written to the connection by this processor in the meantime.
    Error herr = handler.StopBatchFileLoad(&ret);
    if (herr) return InternalError("StopBatchFileLoad", seqId, oprot, herr);
    ThriftServiceStopBatchFileLoadResult result;
    result.Success = std::move(ret);
    return SendReply("StopBatchFileLoad", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Collects the root paths in ret and sends them in one reply. An error text from the handler
// reaches the client through InternalError.
class thriftServiceProcessorGetFileRootPaths final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetFileRootPaths(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetFileRootPathsArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetFileRootPaths", seqId, iprot, oprot, err);
    std::optional<std::vector<::RPCService::RootPath>> ret;
    Error herr = handler.GetFileRootPaths(&ret);
    if (herr) return InternalError("GetFileRootPaths", seqId, oprot, herr);
    ThriftServiceGetFileRootPathsResult result;
    result.Success = std::move(ret);
    return SendReply("GetFileRootPaths", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Passes the id, the root path and the thumbnail path, the two texts in the order of their field
// ids 2 and 3.
class thriftServiceProcessorUpdateFileRootPath final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorUpdateFileRootPath(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceUpdateFileRootPathArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("UpdateFileRootPath", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.UpdateFileRootPath(args.pathId, args.fileRootPath, args.fileRootThumbPath, &ret);
    if (herr) return InternalError("UpdateFileRootPath", seqId, oprot, herr);
    ThriftServiceUpdateFileRootPathResult result;
    result.Success = std::move(ret);
    return SendReply("UpdateFileRootPath", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Fetches the settings on each call and keeps no copy, so two calls can give different answers
// when the settings were changed between them.
class thriftServiceProcessorGetAppConfig final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorGetAppConfig(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceGetAppConfigArgs args;
    TError err = args.Read(iprot);
    if (err) return RefuseArguments("GetAppConfig", seqId, iprot, oprot, err);
    std::optional<::RPCService::AppConfig> ret;
    Error herr = handler.GetAppConfig(&ret);
    if (herr) return InternalError("GetAppConfig", seqId, oprot, herr);
    ThriftServiceGetAppConfigResult result;
    result.Success = std::move(ret);
    return SendReply("GetAppConfig", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

class thriftServiceProcessorUpdateAppConfig final : public ThriftServiceProcessorFunction {
 public:
  explicit thriftServiceProcessorUpdateAppConfig(ThriftService& handler) : handler(handler) {}
  ProcessResult Process(int32_t seqId, TProtocol* iprot, TProtocol* oprot) override {
    ThriftServiceUpdateAppConfigArgs args;
    TError err = args.Read(iprot);
    // A call without settings is refused here, so the handler is not given an empty record in
    // place of one that was not sent.
    if (!err && !args.conf) err = MissingArgument("*RPCService.ThriftServiceUpdateAppConfigArgs", "conf");
    if (err) return RefuseArguments("UpdateAppConfig", seqId, iprot, oprot, err);
    std::optional<::RPCService::Result_> ret;
    Error herr = handler.UpdateAppConfig(*args.conf, &ret);
    if (herr) return InternalError("UpdateAppConfig", seqId, oprot, herr);
    ThriftServiceUpdateAppConfigResult result;
    result.Success = std::move(ret);
    return SendReply("UpdateAppConfig", seqId, oprot, result);
  }

 private:
  ThriftService& handler;
};

// Builds the table from wire name to processor, one entry per method, and gives each the same
// handler. The name in brackets here is the constructor's parameter, which has the name of the
// member it sets.
ThriftServiceProcessor::ThriftServiceProcessor(ThriftService& handler) : handler(handler) {
  // The key is the exact text a client sends as the method name. The processor object belongs to
  // the table through its unique_ptr and is freed together with it.
  processorMap.emplace("GetServiceVersion", std::make_unique<thriftServiceProcessorGetServiceVersion>(handler));
  processorMap.emplace("GetComputerInfo", std::make_unique<thriftServiceProcessorGetComputerInfo>(handler));
  processorMap.emplace("GetAppLoginInfo", std::make_unique<thriftServiceProcessorGetAppLoginInfo>(handler));
  processorMap.emplace("GetFileTypes", std::make_unique<thriftServiceProcessorGetFileTypes>(handler));
  processorMap.emplace("GetFileLabels", std::make_unique<thriftServiceProcessorGetFileLabels>(handler));
  processorMap.emplace("AddFileLabel", std::make_unique<thriftServiceProcessorAddFileLabel>(handler));
  // Keeps the wire spelling: under a corrected key, existing calls would not be found and would be
  // answered with an unknown function.
  processorMap.emplace("UpateFileLabel", std::make_unique<thriftServiceProcessorUpateFileLabel>(handler));
  processorMap.emplace("DeleteFileLabel", std::make_unique<thriftServiceProcessorDeleteFileLabel>(handler));
  processorMap.emplace("GetLabelOfFileIds", std::make_unique<thriftServiceProcessorGetLabelOfFileIds>(handler));
  processorMap.emplace("GetFileInfos", std::make_unique<thriftServiceProcessorGetFileInfos>(handler));
  processorMap.emplace("UpdateFileInfoCreateTime", std::make_unique<thriftServiceProcessorUpdateFileInfoCreateTime>(handler));
  processorMap.emplace("GetFileDetails", std::make_unique<thriftServiceProcessorGetFileDetails>(handler));
  processorMap.emplace("GetFileInfoByFileId", std::make_unique<thriftServiceProcessorGetFileInfoByFileId>(handler));
  processorMap.emplace("GetFileOfLabels", std::make_unique<thriftServiceProcessorGetFileOfLabels>(handler));
  processorMap.emplace("GetFileOfLabelIds", std::make_unique<thriftServiceProcessorGetFileOfLabelIds>(handler));
  processorMap.emplace("SearchFiles", std::make_unique<thriftServiceProcessorSearchFiles>(handler));
  processorMap.emplace("DeleteFileByFileId", std::make_unique<thriftServiceProcessorDeleteFileByFileId>(handler));
  processorMap.emplace("DeleteFilesByFileId", std::make_unique<thriftServiceProcessorDeleteFilesByFileId>(handler));
  processorMap.emplace("RemoveFileToRecycleByFileId", std::make_unique<thriftServiceProcessorRemoveFileToRecycleByFileId>(handler));
  processorMap.emplace("RestoreFileFromRecycleByFileId", std::make_unique<thriftServiceProcessorRestoreFileFromRecycleByFileId>(handler));
  processorMap.emplace("SaveFileLabelRelates", std::make_unique<thriftServiceProcessorSaveFileLabelRelates>(handler));
  processorMap.emplace("SaveFileLabelRelate", std::make_unique<thriftServiceProcessorSaveFileLabelRelate>(handler));
  processorMap.emplace("DeleteFileLabelRelate", std::make_unique<thriftServiceProcessorDeleteFileLabelRelate>(handler));
  processorMap.emplace("SaveFileOfDetail", std::make_unique<thriftServiceProcessorSaveFileOfDetail>(handler));
  processorMap.emplace("GetFileOfDetailById", std::make_unique<thriftServiceProcessorGetFileOfDetailById>(handler));
  processorMap.emplace("SetMakeImageThumbnail", std::make_unique<thriftServiceProcessorSetMakeImageThumbnail>(handler));
  processorMap.emplace("GetBatchFileLoadState", std::make_unique<thriftServiceProcessorGetBatchFileLoadState>(handler));
  processorMap.emplace("StartBatchFileLoad", std::make_unique<thriftServiceProcessorStartBatchFileLoad>(handler));
  processorMap.emplace("StopBatchFileLoad", std::make_unique<thriftServiceProcessorStopBatchFileLoad>(handler));
  processorMap.emplace("GetFileRootPaths", std::make_unique<thriftServiceProcessorGetFileRootPaths>(handler));
  processorMap.emplace("UpdateFileRootPath", std::make_unique<thriftServiceProcessorUpdateFileRootPath>(handler));
  processorMap.emplace("GetAppConfig", std::make_unique<thriftServiceProcessorGetAppConfig>(handler));
  processorMap.emplace("UpdateAppConfig", std::make_unique<thriftServiceProcessorUpdateAppConfig>(handler));
}

// Gives the 33 method names in the order in which the constructor enters them. The list stands
// apart from the table, so a method added to one has to be added to the other.
const std::vector<std::string>& ThriftServiceProcessor::MethodNames() {
  // Built once, on the first call, and kept until the program ends, so the returned reference
  // stays valid for every caller. C++ lets one thread do the building if several come at the same
  // time.
  static const std::vector<std::string> names = {
      "GetServiceVersion",
      "GetComputerInfo",
      "GetAppLoginInfo",
      "GetFileTypes",
      "GetFileLabels",
      "AddFileLabel",
      "UpateFileLabel",
      "DeleteFileLabel",
      "GetLabelOfFileIds",
      "GetFileInfos",
      "UpdateFileInfoCreateTime",
      "GetFileDetails",
      "GetFileInfoByFileId",
      "GetFileOfLabels",
      "GetFileOfLabelIds",
      "SearchFiles",
      "DeleteFileByFileId",
      "DeleteFilesByFileId",
      "RemoveFileToRecycleByFileId",
      "RestoreFileFromRecycleByFileId",
      "SaveFileLabelRelates",
      "SaveFileLabelRelate",
      "DeleteFileLabelRelate",
      "SaveFileOfDetail",
      "GetFileOfDetailById",
      "SetMakeImageThumbnail",
      "GetBatchFileLoadState",
      "StartBatchFileLoad",
      "StopBatchFileLoad",
      "GetFileRootPaths",
      "UpdateFileRootPath",
      "GetAppConfig",
      "UpdateAppConfig",
  };
  return names;
}

// Handles one message from header to reply. The first member of the result tells whether the
// connection can go on, the second carries the error. If the header cannot be read there is no
// name or sequence number to answer to, so nothing is sent.
ProcessResult ThriftServiceProcessor::Process(TProtocol* iprot, TProtocol* oprot) {
  std::string name;
  int8_t type = 0;
  int32_t seqId = 0;
  // The message type is not examined: any message naming a method is a call.
  if (TError e = iprot->ReadMessageBegin(&name, &type, &seqId)) return {false, e};
  // The comparison is exact, so upper and lower case count. The map is only read here.
  auto it = processorMap.find(name);
  // The header has been read and the argument struct has not, which is what the processors expect.
  // Their result is returned without a change.
  if (it != processorMap.end()) return it->second->Process(seqId, iprot, oprot);
  (void)iprot->Skip(T_STRUCT);
  (void)iprot->ReadMessageEnd();
  // By now the arguments of the unknown method have been skipped as a struct of any shape, and the
  // client can be told. The reply repeats the name and sequence number it sent.
  TApplicationException x;
  x.type = kAppUnknownMethod;
  x.message = "Unknown function " + name;
  SendException(oprot, name, seqId, x);
  // Gives false as for refused arguments, unlike a handler failure, which returns true; the
  // exception is handed to the caller as an error as well.
  return {false, x.AsError()};
}

// The caller owns the returned processor, but not through it the handler: the processor and its
// table hold references, so the handler has to outlive them.
std::unique_ptr<ThriftServiceProcessor> NewThriftServiceProcessor(ThriftService& handler) {
  return std::make_unique<ThriftServiceProcessor>(handler);
}

}  // namespace RPCService
