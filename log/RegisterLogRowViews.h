#pragma once
// Registers the event log's row views with the log events: command lines, macros, target
// headers and connection messages. Command-line rows show their time in timeStampFormat.
#include <string>

void RegisterLogRowViews(const std::string& timeStampFormat);
// Takes the registration back.
void UnregisterLogRowViews();
