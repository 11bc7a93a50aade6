#pragma once
// Watches the window thread for the whole test program: when its event loop has not turned for
// a second, it takes that thread's stack and writes it to standard error, marked when it is
// inside the media libraries (GStreamer, Qt Multimedia). Still held there after 10 s, the
// window is frozen by the pipeline, and the case that ran fails.
#include <string>
#include <vector>

namespace testsupport::watchdog {

// Starts watching the calling thread, which must run the event loop.
void Start();
// The freezes inside the media libraries since the last call, each with its stack, taken off.
std::vector<std::string> TakeMediaStalls();

}  // namespace testsupport::watchdog
