#pragma once
// What an OSC socket sends: a message (OSCMethod) or a bundle (OSCBundle). OSCData gives the
// OSC 1.0 wire bytes; nothing is validated or cached.
#include <cstdint>
#include <string>

namespace ObrelOSC {

class OSCContainer {
public:
    virtual ~OSCContainer() = default;

    // The wire bytes of a message or bundle; empty for any other container. Throws
    // NilObjectException for an absent bundle element, RuntimeException for a bundle that
    // contains itself.
    std::string OSCData() const;
    // The byte count of OSCData, built afresh.
    std::int64_t Size() const { return static_cast<std::int64_t>(OSCData().size()); }

protected:
    OSCContainer() = default;
    OSCContainer(const OSCContainer&) = default;
    OSCContainer& operator=(const OSCContainer&) = default;
};

}  // namespace ObrelOSC
