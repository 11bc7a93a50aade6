#pragma once
// What the console popover needs of the main window, which sits above it: the user number the
// window follows and its console link. The main window registers itself while it is open.
#include <cstdint>

#include "platform/Registration.h"

class EOSOSC;

class ConsoleConnectHost {
public:
    virtual ~ConsoleConnectHost() = default;

    virtual std::int64_t ActiveUserID() const = 0;
    // Sets the window's user number, then its log list's.
    virtual void SetActiveUserID(std::int64_t user) = 0;
    virtual EOSOSC& SocketEOS() = 0;

    static inline platform::Registration<ConsoleConnectHost*> Registered{"console popover host"};
};
