// Fuzz target: the bytes a client sends on one RPC connection.
//
// The input is served as a whole connection (frames, message headers,
// argument records, dispatch to the test double), then decoded once more as
// each of the nine shared records, most of which no call ever reads. Faults
// are crashes, leaks and allocations beyond what the input holds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/thrift/TBinaryProtocol.h"
#include "platform/thrift/TByteStream.h"
#include "platform/thrift/TFramedTransport.h"
#include "platform/thrift/TServer.h"
#include "support/RpcFakeHandler.h"
#include "thriftservice/RPCService/ttypes.h"

using namespace platform::thrift;

namespace {

template <typename R>
void DecodeAs(const std::string& bytes) {
  TMemoryStream stream(bytes);
  TFramedTransport trans(&stream);
  TBinaryProtocol proto(&trans);
  R record;
  if (trans.StartMessage()) return;
  if (!record.Read(&proto)) (void)record.String();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static testutil::RpcFakeHandler handler;
  static std::unique_ptr<RPCService::ThriftServiceProcessor> processor =
      RPCService::NewThriftServiceProcessor(handler);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  TMemoryStream stream(bytes);
  ServeConnection(&stream, processor.get());

  DecodeAs<RPCService::Result_>(bytes);
  DecodeAs<RPCService::FileType>(bytes);
  DecodeAs<RPCService::FileLabel>(bytes);
  DecodeAs<RPCService::FileInfo>(bytes);
  DecodeAs<RPCService::RootPath>(bytes);
  DecodeAs<RPCService::FileDetail>(bytes);
  DecodeAs<RPCService::FileLoadPrcInfo>(bytes);
  DecodeAs<RPCService::AppConfig>(bytes);
  DecodeAs<RPCService::ComputerInfo>(bytes);
  return 0;
}
