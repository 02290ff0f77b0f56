// The service worker: the thread that a service run starts, which brings up
// the device link, the LAN announcement and the local RPC interface.
#pragma once

#include <chrono>
#include <functional>

namespace vlservice {

// The worker's group of steps. It is made by doWork and passed along to the
// steps; nothing waits on it.
struct WaitGroup {};

// The worker thread's body.
void doWork();

// The service stops: the import that the RPC interface (or the web gallery)
// started, if one runs, is stopped (its walk ends, its tools are killed, its
// queued thumbnails dropped) and waited for, at most `bound`.
void StopImport(std::chrono::milliseconds bound);

// Runs `operation` with `group` under the fault guard; true when a fault was
// caught (it is logged with the stack dump of all threads).
bool throwsPanic(const std::function<void(WaitGroup&)>& operation, WaitGroup& group);

// The announcement, the web gallery, then the RPC server, which blocks while it serves.
void mainLoop(WaitGroup& group);

// Starts the LAN announcement thread and returns at once.
void broadcastServiceInfo();

// Starts the web gallery on [Main] WebAddress on a thread of its own and
// returns; a wrong address or a port in use leaves the gallery off (logged).
void web_gallery();

// Serves the local RPC interface; returns when the server stops serving.
void thrift_service();

// Once the RPC port is bound: waits for the phone API's port, then logs the
// one INFO line that says the service is ready, with its ports and folders.
void announceReady();

}  // namespace vlservice
