#pragma once
// The other programs on the desktop and bringing one of them, or Zevrin itself, to the front.
// On X11 with an EWMH window manager the programs are read from the window manager's client
// list through a connection of our own to $DISPLAY; elsewhere (offscreen, Wayland) there are
// none and only Zevrin's own window can be brought forward. Tests replace the layer.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct RunningApplication {
    // The display name: the class of its windows' WM_CLASS; empty when they carry none.
    std::string Name;
    // Its top-level windows, in the client list's order.
    std::vector<std::uint32_t> Windows;
};

class RunningApplications {
public:
    virtual ~RunningApplications() = default;

    // Zevrin is the program the user works in.
    virtual bool IsFrontProgram() const = 0;
    // Brings Zevrin's front window forward (its other windows stay where they are).
    virtual void BringFrontWindowForward() = 0;
    // The running programs in the client list's order: one per window class and process, and a
    // window that names no process counts as a program of its own.
    virtual std::vector<RunningApplication> Applications() = 0;
    // Asks the window manager to activate every window of the program, bottom one first, as a
    // switch the user made.
    virtual void Activate(const RunningApplication& application) = 0;

    // The layer in use: the fake when one is set, else the desktop's.
    static RunningApplications& Current();
    // Null restores the desktop's layer.
    static void SetFake(RunningApplications* fake);
};

}  // namespace platform
