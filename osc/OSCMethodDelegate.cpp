/*
 * Runs a delegate's handler and decides whether its address pattern applies. Dispatch matches Name
 * as the pattern against an address; removal matches the other way round.
 */
#include "osc/OSCMethodDelegate.h"

#include "osc/OSCAddressPattern.h"
#include "platform/Guard.h"

namespace ObrelOSC {

struct OSCMethodDelegate::CompiledPattern {
    std::string name;
    AddressPattern pattern;
};

OSCMethodDelegate::OSCMethodDelegate(std::string name) : Name(std::move(name)) {}

// Defined here because the unique_ptr member needs the complete CompiledPattern to delete it.
OSCMethodDelegate::~OSCMethodDelegate() = default;

void OSCMethodDelegate::Invoke(const std::string& address,
                               const std::vector<OSCParameter>& parameters,
                               const std::string& remoteAddress, std::int64_t port,
                               OSCSocket* socket) {
    if (!Invoked.HasHandler()) return;
    // A delegate's failure is its own: it is reported, and the dispatch goes on as if it had
    // returned.
    platform::Guard([&] { Invoked(*this, address, parameters, remoteAddress, port, socket); });
}

bool OSCMethodDelegate::MatchesAddressPattern(std::string_view address) const {
    // Name is public and may change at any time, so it is compared with the compiled copy on each
    // call.
    if (!compiled_ || compiled_->name != Name) {
        compiled_ = std::make_unique<CompiledPattern>(CompiledPattern{Name, AddressPattern(Name)});
    }
    return compiled_->pattern.Matches(address, MatchDescendants);
}

// Descendants are excluded whatever MatchDescendants says.
bool OSCMethodDelegate::MatchesAddressPatternBackwards(std::string_view pattern) const {
    return AddressPattern(pattern).Matches(Name, false);
}

}  // namespace ObrelOSC
