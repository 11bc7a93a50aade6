#pragma once
// Shows a file selected in the desktop's file manager. Replaceable in tests.
#include <filesystem>
#include <functional>

namespace platform {

// Asks the session bus's file manager (org.freedesktop.FileManager1.ShowItems) to show the file
// selected; without a bus or that service, opens the file's folder instead. True when either
// worked; false for an empty path, which touches nothing. The path travels as an argument, never
// through a shell. Waits for the file manager's answer, a few seconds at most.
bool RevealInFileManager(const std::filesystem::path& file);
// The fake answers every call in place of the real reveal, an empty path included. An empty
// function restores the real reveal.
void SetRevealFake(std::function<bool(const std::filesystem::path& file)> fake);

}  // namespace platform
