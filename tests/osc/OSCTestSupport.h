#pragma once
// Helpers shared by the OSC tests: packet bytes, a readable form of argument lists, and a
// socket whose events are recorded.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "osc/OSCMethod.h"
#include "osc/OSCParameter.h"
#include "osc/OSCUDPSocket.h"
#include "tests/common/TestSupport.h"

namespace osctest {

inline std::span<const std::uint8_t> View(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// "i:1 f:2.5 s:abc T N": one token per argument.
std::string Describe(const std::vector<ObrelOSC::OSCParameter>& parameters);

// The wire bytes of a message.
std::string Message(const std::string& address, std::vector<ObrelOSC::OSCParameter> parameters);

// A bundle around the given element bytes, stamped with the given 8 time-tag bytes.
std::string Bundle(const std::vector<std::string>& elements,
                   const std::string& timeTag = std::string(8, '\0'));

// What a socket's events reported, in order.
struct Recorder {
    std::vector<std::string> log;  // "/a i:1", "broken <hex>", "nonstandard x 5", ...
    std::vector<const std::vector<ObrelOSC::OSCParameter>*> parameterArrays;
    int dispatched = 0;

    // Sets spies on every parser and dispatch event of the socket.
    void Attach(ObrelOSC::OSCSocketBase& socket);
};

}  // namespace osctest
