#pragma once
// Asking the window system to take a window into full screen. The request returns at once; the
// window learns that it is in full screen from its window-state change, which a window manager
// without full-screen support never sends. Tests replace the request to deliver or withhold
// that report.
#include <functional>

class QWidget;

namespace platform {

void RequestFullScreen(QWidget* window);
// An empty function restores the real request.
void SetFullScreenRequest(std::function<void(QWidget* window)> request);

}  // namespace platform
