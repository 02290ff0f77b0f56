// The service worker: the thread that a service run starts, which brings up
// the device link, the LAN announcement and the local RPC interface.
#pragma once

#include <string>

#include <chrono>
#include <functional>

namespace thriftservice {
class ThriftServiceImpl;
}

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

// Starts the folder watch (localfile/folderwatch.h) over the handler's
// engine when the setting WatchFolders is on and the catalogue is open.
void watchFolders(thriftservice::ThriftServiceImpl* handler);
// The service stops: the folder watch ends after the file under way.
void StopWatch();

// Runs `operation` with `group` under the fault guard; true when a fault was
// caught (it is logged with the stack dump of all threads).
bool throwsPanic(const std::function<void(WaitGroup&)>& operation, WaitGroup& group);

// The announcement, the web gallery, then the RPC server, which blocks while it serves.
void mainLoop(WaitGroup& group);

// Starts the LAN announcement thread and returns at once.
void broadcastServiceInfo();

// Starts the web gallery on [Main] WebAddress on a thread of its own and
// returns; a wrong address or a port in use leaves the gallery off (logged).
// Answers the page's address ("http://127.0.0.1:19091/"), empty when it is off.
std::string web_gallery();

// Serves the local RPC interface; returns when the server stops serving.
void thrift_service(const std::string& galleryUrl);

// Once the RPC port is bound: waits for the phone API's port, then logs the
// one INFO line that says the service is ready, with its ports, the
// gallery's address (`galleryUrl`, or that it is off) and its folders.
void announceReady(const std::string& galleryUrl);

}  // namespace vlservice
