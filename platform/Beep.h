#pragma once
// The system alert sound. Replaceable, so tests count alerts instead of hearing them.
#include <functional>

namespace platform {

void Beep();
// An empty function restores the system's sound.
void SetBeepSource(std::function<void()> beep);

}  // namespace platform
