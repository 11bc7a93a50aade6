#pragma once
// The event log's row views, as the log events see them. The log views implement the factory
// and register it at start-up; tests register fakes. Without a factory events get no row.
#include <memory>
#include <string>

#include "platform/Registration.h"

class UILogList;  // the event log list view; events only hand it on to command-line rows
class CommandLineEvent;
class ContextChangeEvent;
class MacroEvent;

// A row of the event log (uiLogItem): all an event does with it is close it.
class LogRowView {
public:
    virtual ~LogRowView() = default;
    virtual void Close() = 0;
};

class LogRowViewFactory {
public:
    virtual ~LogRowViewFactory() = default;
    // uiLogItemConsole: keeps the list as its parent list.
    virtual std::shared_ptr<LogRowView> MakeConsoleRow(CommandLineEvent& event,
                                                       UILogList* list) = 0;
    // uiLogItemTargetHeader
    virtual std::shared_ptr<LogRowView> MakeTargetHeaderRow(ContextChangeEvent& event) = 0;
    // uiLogItemMacro
    virtual std::shared_ptr<LogRowView> MakeMacroRow(MacroEvent& event) = 0;
    // uiLogItemConnectionEvent
    virtual std::shared_ptr<LogRowView> MakeConnectionRow(const std::string& value, bool error,
                                                          bool success) = 0;

    static inline platform::Registration<std::shared_ptr<LogRowViewFactory>> Registered{
        "log row view factory"};
};
