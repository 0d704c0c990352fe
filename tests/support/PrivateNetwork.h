// A network namespace of the calling thread's own (and of the programs it starts), for a test that needs a
// privileged port such as the portmapper's 111.
#pragma once

// Moves into a new network namespace and brings its loopback up; false when that cannot be had (no
// privilege), and the thread stays where it was.
bool EnterPrivateNetwork();
