// Service control: acts on the first command-line argument after start-up.
//
// "install" registers the service with the service manager and starts it,
// "remove" stops it and deletes its registration, anything else runs the
// service: in the console until SIGINT or SIGTERM, or under the service
// manager until it stops the service.
#pragma once

// Called by main after start-up. Returns when the chosen command is done or
// the service run has ended; main then ends the process with exit code 0.
// Failures that must end the process with code 1 end it here.
void createService(int argc, char** argv);
