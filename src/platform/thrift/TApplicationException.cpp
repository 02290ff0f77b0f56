/*
 * Encodes and decodes the exception record field by field through a TProtocol, stopping at the
 * first error. SendException wraps the record in a message of type T_EXCEPTION.
 */
#include "platform/thrift/TApplicationException.h"

namespace platform::thrift {

TError TApplicationException::Write(TProtocol* oprot) const {
  if (TError e = oprot->WriteStructBegin("TApplicationException")) return e;
  if (!message.empty()) {
    if (TError e = oprot->WriteFieldBegin("message", T_STRING, 1)) return e;
    if (TError e = oprot->WriteString(message)) return e;
    if (TError e = oprot->WriteFieldEnd()) return e;
  }
  if (TError e = oprot->WriteFieldBegin("type", T_I32, 2)) return e;
  if (TError e = oprot->WriteI32(type)) return e;
  if (TError e = oprot->WriteFieldEnd()) return e;
  if (TError e = oprot->WriteFieldStop()) return e;
  return oprot->WriteStructEnd();
}

// Fields may come in any order, and one that is absent leaves its member as it was, so a fresh
// object keeps its defaults.
TError TApplicationException::Read(TProtocol* iprot) {
  if (TError e = iprot->ReadStructBegin()) return e;
  for (;;) {
    int8_t ft = 0;
    int16_t id = 0;
    if (TError e = iprot->ReadFieldBegin(&ft, &id)) return e;
    if (ft == T_STOP) break;
    TError e;
    // Id and wire type must both match; a field 1 that is not a string is skipped like an unknown
    // id, which keeps the reader aligned on the next field.
    if (id == 1 && ft == T_STRING) {
      e = iprot->ReadString(&message);
    } else if (id == 2 && ft == T_I32) {
      e = iprot->ReadI32(&type);
    } else {
      e = iprot->Skip(ft);
    }
    if (e) return e;
    if (TError e2 = iprot->ReadFieldEnd()) return e2;
  }
  return iprot->ReadStructEnd();
}

void SendException(TProtocol* oprot, const std::string& name, int32_t seqid,
                   const TApplicationException& x) {
  (void)oprot->WriteMessageBegin(name, T_EXCEPTION, seqid);
  (void)x.Write(oprot);
  (void)oprot->WriteMessageEnd();
  (void)oprot->Flush();
}

}  // namespace platform::thrift
