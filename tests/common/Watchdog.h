#pragma once
// Watches the window thread for the whole test program: when its event loop has not turned for
// a second, it takes that thread's stack and writes it to standard error. A stack inside the
// media libraries (libav*, GStreamer, Qt Multimedia, PortAudio, ALSA, PulseAudio) fails the
// case that ran: the window never waits on a decoder or a sound device, so a second there is a
// fault, whatever the load.
#include <string>
#include <vector>

namespace testsupport::watchdog {

// Starts watching the calling thread, which must run the event loop.
void Start();
// The freezes inside the media libraries since the last call, each with its stack, taken off.
std::vector<std::string> TakeMediaStalls();

}  // namespace testsupport::watchdog
