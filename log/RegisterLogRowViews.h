#pragma once
// The event log's row views for the log events: command lines, macros, target headers and
// connection messages. Command-line rows show their time in timeStampFormat. The application
// registers them in LogRowViewFactory::Registered at start-up.
#include <memory>
#include <string>

class LogRowViewFactory;

std::shared_ptr<LogRowViewFactory> MakeLogRowViews(const std::string& timeStampFormat);
