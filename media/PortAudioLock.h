#pragma once
// PortAudio keeps its open streams and its count of users in plain globals: every call that
// sets up, opens, starts, stops or closes, from whichever thread (a movie's decode thread, the
// time code input on the window thread), is made under this. Stream callbacks never take it.
#include <mutex>

namespace platform {

std::mutex& PortAudioLock();

}  // namespace platform
