#pragma once
// Binds a handler to one OSC address pattern (OSC 1.0 wildcards: ? * [] [!] {,}). Letter case
// is ignored when parts are compared. One delegate may sit in the trees of several sockets.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "osc/OSCParameter.h"
#include "platform/Event.h"

namespace ObrelOSC {

class OSCSocket;

class OSCMethodDelegate {
public:
    explicit OSCMethodDelegate(std::string name);
    ~OSCMethodDelegate();
    OSCMethodDelegate(const OSCMethodDelegate&) = delete;
    OSCMethodDelegate& operator=(const OSCMethodDelegate&) = delete;

    // The delegate, the address, the arguments, the sender's address and port, and the
    // receiving socket (may be null). Errors raised by the handler are caught and dropped.
    platform::Event<void(OSCMethodDelegate& delegate, const std::string& address,
                         const std::vector<OSCParameter>& parameters,
                         const std::string& remoteAddress, std::int64_t port, OSCSocket* socket)>
        Invoked;

    // Also match addresses with more parts than the pattern.
    bool MatchDescendants = false;
    // The address pattern, such as "/zevrin/playback".
    std::string Name;
    // The next walk that reaches the delegate takes it out of that list without testing it.
    bool Remove = false;

    void Invoke(const std::string& address, const std::vector<OSCParameter>& parameters,
                const std::string& remoteAddress, std::int64_t port, OSCSocket* socket);
    // Name, read as a pattern, matches the address.
    bool MatchesAddressPattern(std::string_view address) const;
    // The given pattern matches Name, read as a plain address.
    bool MatchesAddressPatternBackwards(std::string_view pattern) const;

private:
    struct CompiledPattern;
    // Compiled once per Name; recompiled when Name changes.
    mutable std::unique_ptr<CompiledPattern> compiled_;
};

}  // namespace ObrelOSC
