#pragma once
// An OSC bundle: a time tag (the moment of writing when there is none) and its messages and
// nested bundles in order.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "osc/OSCContainer.h"
#include "osc/OSCParameter.h"
#include "osc/OSCTimeTag.h"

namespace ObrelOSC {

class OSCBundle : public OSCContainer {
public:
    OSCBundle() = default;
    explicit OSCBundle(std::vector<std::shared_ptr<OSCContainer>> contents)
        : Contents(std::move(contents)) {}

    void Add(const std::vector<std::shared_ptr<OSCContainer>>& contents) {
        Contents.insert(Contents.end(), contents.begin(), contents.end());
    }
    void Add(std::shared_ptr<OSCContainer> container) { Contents.push_back(std::move(container)); }
    // A nested bundle without time tag.
    void AddBundle(std::vector<std::shared_ptr<OSCContainer>> contents);
    void AddMethod(std::string name, std::vector<OSCParameter> parameters);

    std::vector<std::shared_ptr<OSCContainer>> Contents;
    std::optional<OSCTimeTag> TimeTag;
};

}  // namespace ObrelOSC
