#pragma once
// An OSC message: an address, written unchanged whatever its form, and its arguments.
#include <string>
#include <utility>
#include <vector>

#include "osc/OSCContainer.h"
#include "osc/OSCParameter.h"

namespace ObrelOSC {

class OSCMethod : public OSCContainer {
public:
    OSCMethod() = default;
    OSCMethod(std::string name, std::vector<OSCParameter> parameters)
        : Name(std::move(name)), Parameters(std::move(parameters)) {}

    void AddParameter(OSCParameter parameter) { Parameters.push_back(std::move(parameter)); }
    void AddParameter(OSCParameterType type, const platform::Variant& value) {
        Parameters.emplace_back(type, value);
    }

    std::string Name;
    std::vector<OSCParameter> Parameters;
};

}  // namespace ObrelOSC
