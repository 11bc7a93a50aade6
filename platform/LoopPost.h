#pragma once
// Hands a call from one of our threads to the window thread's event loop. Calls run there in the
// order they were posted. The calls wait in a locked list of ours and only a bare wake-up goes
// through Qt, whose queued calls take futex locks that ThreadSanitizer cannot see: what a call
// carries is then ordered for it by our lock. Calls still waiting when the application ends are
// dropped.
#include <functional>

namespace platform {

void PostToLoop(std::function<void()> call);

}  // namespace platform
