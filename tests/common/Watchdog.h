#pragma once
// Watches the window thread for the whole test program: when its event loop has not turned for
// a second, it takes that thread's stack. A stack inside the media libraries (GStreamer, Qt
// Multimedia) means the pipeline held the window, and fails the case that ran; other stalls
// are written to standard error only.
#include <string>
#include <vector>

namespace testsupport::watchdog {

// Starts watching the calling thread, which must run the event loop.
void Start();
// The stalls inside the media libraries since the last call, each with its stack, taken off.
std::vector<std::string> TakeMediaStalls();

}  // namespace testsupport::watchdog
