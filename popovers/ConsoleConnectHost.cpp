/*
 * Holds a single host pointer, null until Register sets it; the last call wins.
 */
#include "popovers/ConsoleConnectHost.h"

namespace {

ConsoleConnectHost* registeredHost = nullptr;

}  // namespace

ConsoleConnectHost* ConsoleConnectHost::Get() { return registeredHost; }

void ConsoleConnectHost::Register(ConsoleConnectHost* host) { registeredHost = host; }
