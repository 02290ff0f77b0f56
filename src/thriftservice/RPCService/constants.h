// Constants of the local RPC interface.
#pragma once

#include <cstdint>

namespace RPCService {

// Address and port the service listens on for the local client.
inline constexpr const char* kServiceHost = "127.0.0.1";
inline constexpr uint16_t kServicePort = 19090;
inline constexpr const char* kServiceAddress = "127.0.0.1:19090";

// Codes of the Result record.
inline constexpr int32_t kResultOk = 0;
inline constexpr int32_t kResultSettingsNotWritten = 5;
inline constexpr int32_t kResultBusy = 100;

}  // namespace RPCService
