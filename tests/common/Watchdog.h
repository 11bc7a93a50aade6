#pragma once
// Watches the window thread for the whole test program: when its event loop has not turned for
// a second, it takes that thread's stack and writes it to standard error, and again a second
// later. A hold inside the media libraries (libav*, GStreamer, Qt Multimedia, PortAudio, ALSA,
// PulseAudio) at both looks fails the case that ran: the window never waits on a decoder or a
// sound device, so seconds there are a fault, whatever the load.
#include <string>
#include <vector>

namespace testsupport::watchdog {

// Starts watching the calling thread, which must run the event loop.
void Start();
// The holds inside the media libraries since the last call, each with its two stacks, taken off.
std::vector<std::string> TakeMediaStalls();
// Whether a stack of the window thread is held inside the media libraries, rather than in our
// code or in a library's one-time start or class set-up.
bool HeldInMedia(const std::string& stack);
// Standard error as a case captured it, less the reports written here: a busy machine's stalls
// are the case's own diagnostics, not what the program wrote.
std::string WithoutReports(const std::string& captured);

}  // namespace testsupport::watchdog
