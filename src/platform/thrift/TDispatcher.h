// TDispatcher: the processor of a service whose methods stand in a table.
//
// Each row names a method and how a call of it is served (TServeCall): read a
// fresh argument record, call the handler operation with its fields, and
// answer with the result record or an application exception:
// - arguments that cannot be read (or a required one that never came): kind
//   7 with the reader's text; the handler does not run; the connection closes;
// - a handler error: kind 6, "Internal error processing <method>: <error>";
//   the value is dropped; the connection goes on;
// - otherwise the reply; a reply that cannot be written or flushed closes the
//   connection.
// Process reads the message header (its type is not examined: any message
// naming a method is a call), finds the method by name, byte for byte, and
// serves it; an unknown name is answered with kind 1, "Unknown function
// <name>", and the connection goes on. Every answer carries the request's
// sequence id. A failed exception write is ignored. Nothing is logged.
//
// The table and the name index never change after construction, so any
// number of connection threads may call Process at once; the handler's own
// rules hold for its operations. The handler and the table must outlive the
// dispatcher.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "platform/base/Error.h"
#include "platform/thrift/TProcessor.h"
#include "platform/thrift/TProtocol.h"
#include "platform/thrift/TType.h"

namespace platform::thrift {

template <typename Handler>
struct TMethod {
  const char* name;
  ProcessResult (*serve)(Handler& handler, const char* name, int32_t seqid, TProtocol* in, TProtocol* out);
};

// The answers every call may end in.
ProcessResult RefuseArguments(const char* method, int32_t seqid, TProtocol* in, TProtocol* out, const TError& err);
ProcessResult AnswerHandlerError(const char* method, int32_t seqid, TProtocol* out, const Error& err);
ProcessResult RefuseUnknownMethod(const std::string& name, int32_t seqid, TProtocol* in, TProtocol* out);
// Ends a reply whose message header and result were written with `first` the
// first failure: writes the message end and flushes, both tried whatever
// happened before.
ProcessResult FinishReply(TProtocol* out, TError first);

// The handler operation's value type: what its last parameter points at.
template <typename M>
struct TOperationTraits;
template <typename H, typename... P>
struct TOperationTraits<Error (H::*)(P...)> {
  using Value = std::remove_pointer_t<std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>>;
};

// Serves one call of `Operation`. Args offers Read and HandlerArguments (the
// handler's arguments in field-id order, as a tuple of references); Result
// offers Success, which takes the value, and Write.
template <typename Handler, typename Args, typename Result, auto Operation>
ProcessResult TServeCall(Handler& handler, const char* name, int32_t seqid, TProtocol* in, TProtocol* out) {
  Args args;
  if (TError err = args.Read(in)) return RefuseArguments(name, seqid, in, out, err);
  typename TOperationTraits<decltype(Operation)>::Value ret{};
  Error err = std::apply([&](auto&... a) { return (handler.*Operation)(a..., &ret); }, args.HandlerArguments());
  if (err) return AnswerHandlerError(name, seqid, out, err);
  Result result;
  result.Success = std::move(ret);
  TError first = out->WriteMessageBegin(name, T_REPLY, seqid);
  TError written = result.Write(out);
  return FinishReply(out, first ? first : written);
}

// Serves one call of an `Operation` that answers with a map it puts into a
// sink (TMapSink.h) rather than returning it whole: Result's value is a
// TMapStream whose producer runs the operation while the reply is written,
// so each entry goes into the reply as the handler puts it. A handler error
// drops what was written of the reply and is answered as above; an error
// writing the reply closes the connection, as above.
template <typename Handler, typename Args, typename Result, auto Operation>
ProcessResult TServeStreamedCall(Handler& handler, const char* name, int32_t seqid, TProtocol* in, TProtocol* out) {
  using Sink = typename TOperationTraits<decltype(Operation)>::Value;
  Args args;
  if (TError err = args.Read(in)) return RefuseArguments(name, seqid, in, out, err);
  Error failed;
  Result result;
  result.Success.emplace();
  result.Success->produce = [&](Sink* sink) {
    failed = std::apply([&](auto&... a) { return (handler.*Operation)(a..., sink); }, args.HandlerArguments());
    return failed;
  };
  const size_t start = out->WriteMark();
  TError first = out->WriteMessageBegin(name, T_REPLY, seqid);
  TError written = result.Write(out);
  if (failed) {
    out->DropWrittenAfter(start);
    return AnswerHandlerError(name, seqid, out, failed);
  }
  return FinishReply(out, first ? first : written);
}

template <typename Handler>
class TDispatcher : public TProcessor {
 public:
  TDispatcher(Handler& handler, std::span<const TMethod<Handler>> methods) : handler(handler) {
    for (const TMethod<Handler>& m : methods) processorMap.emplace(m.name, &m);
  }

  ProcessResult Process(TProtocol* in, TProtocol* out) override {
    std::string name;
    int8_t type = 0;
    int32_t seqid = 0;
    if (TError e = in->ReadMessageBegin(&name, &type, &seqid)) return {false, e};
    auto it = processorMap.find(name);
    if (it == processorMap.end()) return RefuseUnknownMethod(name, seqid, in, out);
    return it->second->serve(handler, it->second->name, seqid, in, out);
  }

 private:
  Handler& handler;
  std::unordered_map<std::string, const TMethod<Handler>*> processorMap;
};

}  // namespace platform::thrift
