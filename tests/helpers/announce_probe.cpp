// Starts the service's LAN announcement as the service worker does and keeps
// the process alive until it is killed.
#include <chrono>
#include <thread>

#include "VLServiceWorker.h"

int main() {
  vlservice::broadcastServiceInfo();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
