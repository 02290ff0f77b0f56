/*
 * Makes one blocking call: it writes and flushes the whole request, then reads the reply and
 * checks that it belongs to this call before decoding its body.
 */
#include "platform/thrift/TClient.h"

#include <string>

#include "platform/thrift/TApplicationException.h"
#include "platform/thrift/TType.h"

namespace platform::thrift {

TError TClient::Call(const char* method, const TStructTable& args_table, const void* args,
                     const TStructTable& result_table, void* result) {
  // The number is raised before use, so the first call sends 1, and a call that fails still uses
  // up its number.
  const int32_t seqid = ++seqid_;
  if (TError e = protocol_->WriteMessageBegin(method, T_CALL, seqid)) return e;
  if (TError e = WriteStruct(protocol_, args_table, args)) return e;
  if (TError e = protocol_->WriteMessageEnd()) return e;
  if (TError e = protocol_->Flush()) return e;

  std::string name;
  int8_t type = 0;
  int32_t got_seqid = 0;
  if (TError e = protocol_->ReadMessageBegin(&name, &type, &got_seqid)) return e;
  // Name and sequence id are checked before the type, so an exception meant for another call is
  // not taken as this one's.
  if (name != method) {
    return TError::Protocol(kProtocolInvalidData, "the reply names " + name + ", not " + method);
  }
  if (got_seqid != seqid) return TError::Protocol(kProtocolInvalidData, "the reply answers another call");
  if (type == T_EXCEPTION) {
    TApplicationException x;
    // An error here means the exception record could not be read; the server's own error is
    // returned only once the message is complete.
    if (TError e = x.Read(protocol_)) return e;
    if (TError e = protocol_->ReadMessageEnd()) return e;
    return x.AsError();
  }
  if (type != T_REPLY) return TError::Protocol(kProtocolInvalidData, "the reply has message type " + std::to_string(type));
  if (TError e = ReadStruct(protocol_, result_table, result)) return e;
  return protocol_->ReadMessageEnd();
}

}  // namespace platform::thrift
