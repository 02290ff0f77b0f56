/*
 * Ends a call in one of four ways: three functions answer with an application exception through
 * SendException, and FinishReply completes a reply already begun. The ProcessResult each returns
 * tells the server what becomes of the connection.
 */
#include "platform/thrift/TDispatcher.h"

#include "platform/thrift/TApplicationException.h"

namespace platform::thrift {

ProcessResult RefuseArguments(const char* method, int32_t seqid, TProtocol* in, TProtocol* out, const TError& err) {
  (void)in->ReadMessageEnd();  // the connection closes: what is left does not matter
  TApplicationException x;
  x.type = kAppProtocolError;
  x.message = err.message();
  SendException(out, method, seqid, x);
  return {false, err};
}

ProcessResult AnswerHandlerError(const char* method, int32_t seqid, TProtocol* out, const Error& err) {
  TApplicationException x;
  x.type = kAppInternalError;
  x.message = std::string("Internal error processing ") + method + ": " + err.message();
  SendException(out, method, seqid, x);
  return {true, TError::From(err)};
}

// The body has to be consumed because the connection goes on: the next message begins where this
// one ends. That holds although ok is false, since the server keeps the connection on an
// unknown-method error.
ProcessResult RefuseUnknownMethod(const std::string& name, int32_t seqid, TProtocol* in, TProtocol* out) {
  (void)in->Skip(T_STRUCT);  // the body is passed over as one record; a failure is ignored
  (void)in->ReadMessageEnd();
  TApplicationException x;
  x.type = kAppUnknownMethod;
  x.message = "Unknown function " + name;
  SendException(out, name, seqid, x);
  return {false, x.AsError()};
}

// If both the message end and the flush fail, the message end's error is returned.
ProcessResult FinishReply(TProtocol* out, TError first) {
  TError e = out->WriteMessageEnd();
  if (!first) first = e;
  e = out->Flush();
  if (!first) first = e;
  if (first) return {false, first};
  return {true, TError()};
}

}  // namespace platform::thrift
